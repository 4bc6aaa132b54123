// Where the chain reads a node's value for a condition key or a sort field:
// the node's own title or id, its type, or a property column of its type's
// table. Resolved once per key and table, so reading a node's value is one
// array access by its row.
#pragma once

#include <optional>
#include <string_view>

#include "graph/store/dir_graph.h"

namespace tw {

enum class KeySource : uint8_t { Title, Id, Type, Property };

struct NodeKey {
    KeySource source = KeySource::Property;
    std::optional<NameId> property;  // Property: none when no node has it
};

// "title" and "id" always name the node's own fields; "type" names the node
// type only where `type_is_fixed` (conditions), else a property (sort fields).
inline NodeKey resolve_node_key(const DirGraph& graph, std::string_view key, bool type_is_fixed) {
    if (key == "title") return {KeySource::Title, std::nullopt};
    if (key == "id") return {KeySource::Id, std::nullopt};
    if (type_is_fixed && key == "type") return {KeySource::Type, std::nullopt};
    return {KeySource::Property, graph.find_name(key)};
}

// The column of table `t` holding the key, indexed by row; nullptr when the
// table's nodes lack it. Not for KeySource::Type, whose value is the table's.
inline const Value* key_column(const DirGraph& graph, uint32_t t, const NodeKey& key) {
    const NodeTable& table = graph.node_table(t);
    switch (key.source) {
        case KeySource::Title:
            return table.titles.data();
        case KeySource::Id:
            return table.ids.data();
        case KeySource::Type:
            return nullptr;
        case KeySource::Property:
            break;
    }
    if (!key.property) return nullptr;
    auto column = table.props.find_column(*key.property);
    return column ? table.props.column(*column).data() : nullptr;
}

}  // namespace tw
