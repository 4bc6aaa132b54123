// Weakly and strongly connected components of the whole store.
#pragma once

#include "graph/algorithms/node_lists.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Every live node stands in exactly one component.
using ComponentList = NodeLists;

// Edge directions ignored. Largest component first, equal sizes in the
// order of their lowest node index; each component in ascending index order.
ComponentList weakly_connected_components(const DirGraph& graph);

// Edge directions respected. Every component comes before each component
// with an edge into it (sinks first); with no edges, one component per node
// from the highest index down. Each component starts with the node its
// search started from, followed by the others in the order it reached them.
ComponentList strongly_connected_components(const DirGraph& graph);

}  // namespace tw
