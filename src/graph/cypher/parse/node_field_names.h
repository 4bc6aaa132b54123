// What `n.key` names for a node variable n: id, name/title and
// type/label/node_type name the node's own fields, every other key a
// property. The planner and the executor both decide by this one rule.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::cypher {

enum class NodeField : uint8_t { Id, Title, Type, Property };

constexpr NodeField node_field_of(std::string_view key) noexcept {
    if (key == "id") return NodeField::Id;
    if (key == "name" || key == "title") return NodeField::Title;
    if (key == "type" || key == "label" || key == "node_type") return NodeField::Type;
    return NodeField::Property;
}
constexpr bool is_node_field_name(std::string_view key) noexcept {
    return node_field_of(key) != NodeField::Property;
}

}  // namespace tw::cypher
