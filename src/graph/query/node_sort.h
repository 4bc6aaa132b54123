// Ordering lists of nodes by a sort order.
#pragma once

#include <vector>

#include "graph/query/filter_types.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Sorts `nodes` in place by `fields`, stably: by the first field in
// compare_for_sort order (reversed for a descending field), nodes equal on it
// by the next, and nodes that no field separates keep their input order. A
// node lacking a key (a vacant or out-of-range index included) sorts there as
// a null: first ascending, last descending.
void sort_node_list(const DirGraph& graph, std::vector<NodeIndex>& nodes, const SortSpec& fields);

}  // namespace tw
