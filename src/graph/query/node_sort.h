// Ordering lists of nodes by a sort order.
#pragma once

#include <vector>

#include "graph/query/filter_types.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Sorts `nodes` in place by `fields`, stably. For each field in turn, two
// nodes whose values are both present and ordered (compare_for_sort: a NaN
// after every number) are put in that order (reversed for a descending
// field); a missing, equal or unordered pair leaves the decision to the next
// field, and nodes that no field separates keep their input order. A node
// lacking every key (a vacant or out-of-range index included) keeps its
// place in the list.
void sort_node_list(const DirGraph& graph, std::vector<NodeIndex>& nodes, const SortSpec& fields);

}  // namespace tw
