// Building property and composite indexes from the nodes of one type.
#include "graph/store/composite_values.h"
#include "graph/store/dir_graph.h"

namespace tw {

size_t DirGraph::create_index(NameId node_type, NameId property) {
    PropertyIndex index;
    if (const std::vector<NodeIndex>* list = type_list(node_type)) {
        for (NodeIndex n : *list) {
            if (!is_live(n)) continue;
            if (const Value* v = node_property(n, property)) index[*v].push_back(n);
        }
    }
    const size_t distinct = index.size();
    property_indices_[PropertyIndexKey{node_type, property}] = std::move(index);
    return distinct;
}

size_t DirGraph::create_composite_index(NameId node_type, const std::vector<NameId>& properties) {
    CompositeIndex index;
    if (const std::vector<NodeIndex>* list = type_list(node_type)) {
        std::vector<Value> values;
        for (NodeIndex n : *list) {
            if (is_live(n) && composite_values(*this, n, properties, values)) {
                index[values].push_back(n);
            }
        }
    }
    const size_t distinct = index.size();
    composite_indices_[CompositeIndexKey{node_type, properties}] = std::move(index);
    return distinct;
}

}  // namespace tw
