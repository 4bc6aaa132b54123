// The optional user schema of a store and the per-connection-type metadata
// that loads record.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"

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

struct SchemaDefinition {
    HashMap<std::string, NodeSchemaDefinition> node_schemas;
    HashMap<std::string, ConnectionSchemaDefinition> connection_schemas;
};

struct ConnectionTypeInfo {
    std::string source_type;
    std::string target_type;
    TypeNameMap property_types;
};

}  // namespace tw
