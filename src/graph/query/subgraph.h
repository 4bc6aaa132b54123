// Copying the nodes of a selection level, and the connections between them,
// into a new store; and counting what such a copy holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// A new store holding each distinct live node of the level once (in first-
// occurrence order, so at indices 0, 1, 2, ...) and each connection whose
// two ends are among them once, with the type index, the connection-type
// set, the node-type and connection-type metadata of what was copied, and
// the schema definition. No id, property or composite indexes. Ctrl-C stops
// it part-way (Cancelled) with the source untouched and no store returned.
DirGraph extract_subgraph(const DirGraph& graph, const SelectionLevel& level);

struct SubgraphStats {
    uint64_t node_count = 0;  // distinct node indices of the level, live or not
    uint64_t edge_count = 0;
    // Copied nodes per node type and connections per connection type, in
    // first-met order.
    std::vector<std::pair<std::string, uint64_t>> node_types;
    std::vector<std::pair<std::string, uint64_t>> connection_types;
};

// What extract_subgraph would copy, without copying it; Ctrl-C stops it.
SubgraphStats compute_subgraph_stats(const DirGraph& graph, const SelectionLevel& level);

}  // namespace tw
