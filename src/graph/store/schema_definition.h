// The optional user schema of a store and the per-connection-type metadata
// that loads record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// Name to type name, in first-insertion order (kept as pairs: small and saved).
using TypeNameMap = std::vector<std::pair<std::string, std::string>>;

// Inserts or replaces `name` in `map`.
inline void set_type_name(TypeNameMap& map, const std::string& name, const std::string& type) {
    for (auto& entry : map) {
        if (entry.first == name) {
            entry.second = type;
            return;
        }
    }
    map.emplace_back(name, type);
}
// The place of each of `names` in `map`, the names it lacks appended with an
// empty type: one pass over each, where a set_type_name per name rescans
// the map every time, which a map of many names cannot afford.
std::vector<uint32_t> type_name_places(TypeNameMap& map, std::span<const std::string> names);
// set_type_name of every entry, in order.
void merge_type_names(TypeNameMap& map, const TypeNameMap& entries);
inline const std::string* find_type_name(const TypeNameMap& map, const std::string& name) {
    for (const auto& entry : map) {
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

struct NodeSchemaDefinition {
    std::vector<std::string> required;
    std::vector<std::string> optional;
    TypeNameMap types;
};

struct ConnectionSchemaDefinition {
    std::string source;
    std::string target;
    std::optional<std::string> cardinality;
    std::vector<std::string> required_properties;
    TypeNameMap property_types;
};

// The user's declaration of what the graph should hold. Types are kept in the
// order they were declared (a dictionary has no duplicate keys), so reading a
// schema back and validating against it come out in a stable order.
struct SchemaDefinition {
    std::vector<std::pair<std::string, NodeSchemaDefinition>> node_schemas;
    std::vector<std::pair<std::string, ConnectionSchemaDefinition>> connection_schemas;

    const NodeSchemaDefinition* find_node_schema(std::string_view node_type) const {
        return find(node_schemas, node_type);
    }
    const ConnectionSchemaDefinition* find_connection_schema(
        std::string_view connection_type) const {
        return find(connection_schemas, connection_type);
    }

  private:
    template <class T>
    static const T* find(const std::vector<std::pair<std::string, T>>& entries,
                         std::string_view name) {
        for (const auto& [key, value] : entries) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

struct ConnectionTypeInfo {
    std::string source_type;
    std::string target_type;
    TypeNameMap property_types;
};

}  // namespace tw
