// The value combination under which a node is filed in a composite index.
#pragma once

#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {

// Fills `values` with the node's value of each property (Null where the node
// lacks it). Returns false when every value is Null: such a node is not filed.
inline bool composite_values(const DirGraph& graph, NodeIndex n,
                             const std::vector<NameId>& properties, std::vector<Value>& values) {
    values.resize(properties.size());
    bool filed = false;
    for (size_t i = 0; i < properties.size(); ++i) {
        const Value* v = graph.node_property(n, properties[i]);
        values[i] = v ? *v : Value::null();
        filed = filed || !values[i].is_null();
    }
    return filed;
}

}  // namespace tw
