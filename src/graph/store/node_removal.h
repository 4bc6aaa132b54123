// Removing many nodes at once and taking them out of every index.
#pragma once

#include <cstdint>
#include <span>

#include "graph/store/dir_graph.h"

namespace tw {

// Removes each live node of `nodes` (vacant slots and repeats are passed
// over) together with any edge still attached to it, and takes the removed
// nodes out of its type's list (when the list is next read, see
// DirGraph::nodes_of_type), the id indices and the property and composite
// indexes: one pass over each affected type's indexes, not one per node, and
// none over a type without indexes. A list left empty in a property or
// composite index goes away, as a rebuild would leave it; the type's list
// itself stays. Returns the number of nodes removed. Each node counts as a
// unit of work for cancellation; a stop throws Cancelled once the nodes
// removed until then are out of every index.
uint64_t remove_nodes(DirGraph& graph, std::span<const NodeIndex> nodes);

}  // namespace tw
