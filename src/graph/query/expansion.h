// Growing the current selection level by breadth-first search over the
// connections of every type, in both directions.
#pragma once

#include <cstdint>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Replaces the groups of the current level by one group without a parent
// holding every node within `hops` connections of a node of the level, the
// level's own nodes included, each once: the level's nodes in first-
// occurrence order, then each further hop's nodes in the order found. The
// search stops early once a hop adds nothing.
void expand_selection(const DirGraph& graph, CurrentSelection& selection, uint64_t hops);

}  // namespace tw
