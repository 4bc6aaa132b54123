// PageRank by power iteration over the whole store.
#pragma once

#include <cstdint>

#include "graph/algorithms/node_scores.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct PageRankResult {
    ScoreList scores;
    uint64_t iterations = 0;  // iterations run
};

// Links count with multiplicity (a self-loop sends a share back to its node);
// the rank of nodes without outgoing edges is spread over all nodes. Stops
// after `max_iterations`, or once an iteration changes the ranks by less than
// `tolerance` in sum. Neither argument is checked: a tolerance of 0 or below
// never stops early, and a NaN damping factor gives NaN scores.
PageRankResult compute_pagerank(const DirGraph& graph, double damping_factor,
                                uint64_t max_iterations, double tolerance);

}  // namespace tw
