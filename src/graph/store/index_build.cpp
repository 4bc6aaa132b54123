// Building property and composite indexes from the nodes of one type.
#include "datatypes/cancellation.h"
#include "graph/store/composite_values.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

// Calls add(n) for every live node of `list`; a Stoppable walk counts the
// nodes as work a chunk at a time.
template <class Add>
void for_each_live_listed(const DirGraph& graph, const std::vector<NodeIndex>& list, IndexBuild how,
                          Add&& add) {
    const auto add_live = [&](uint64_t i) {
        if (graph.is_live(list[i])) add(list[i]);
        return true;
    };
    if (how == IndexBuild::Stoppable) {
        for_each_index_counted(list.size(), add_live);
    } else {
        for (size_t i = 0; i < list.size(); ++i) add_live(i);
    }
}

}  // namespace

size_t DirGraph::create_index(NameId node_type, NameId property, IndexBuild how) {
    PropertyIndex index;
    if (const std::vector<NodeIndex>* list = type_list(node_type)) {
        for_each_live_listed(*this, *list, how, [&](NodeIndex n) {
            if (const Value* v = node_property(n, property)) index[*v].push_back(n);
        });
    }
    const size_t distinct = index.size();
    property_indices_[PropertyIndexKey{node_type, property}] = std::move(index);
    return distinct;
}

size_t DirGraph::create_composite_index(NameId node_type, const std::vector<NameId>& properties,
                                        IndexBuild how) {
    CompositeIndex index;
    if (const std::vector<NodeIndex>* list = type_list(node_type)) {
        std::vector<Value> values;
        for_each_live_listed(*this, *list, how, [&](NodeIndex n) {
            if (composite_values(*this, n, properties, values)) index[values].push_back(n);
        });
    }
    const size_t distinct = index.size();
    composite_indices_[CompositeIndexKey{node_type, properties}] = std::move(index);
    return distinct;
}

}  // namespace tw
