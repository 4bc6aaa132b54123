// Degree, closeness and betweenness centrality over the whole store.
//
// Every measure scores each occupied node slot and returns the scores ranked
// (see ranked_scores).
#pragma once

#include <cstdint>
#include <optional>

#include "graph/algorithms/node_scores.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Edge ends per node (a self-loop counts twice, parallel edges once each),
// divided by n - 1 when normalized and n > 1.
ScoreList compute_degree_centrality(const DirGraph& graph, bool normalized);

// Unweighted closeness towards each node: r nodes (itself included) reach it
// along edge directions at a total distance s; the score is (r - 1) / s, times
// (r - 1) / (n - 1) when normalized, and 0 when r < 2.
ScoreList compute_closeness_centrality(const DirGraph& graph, bool normalized);

// Shortest paths along edge directions, counted as sequences of edges. With
// `sample_size` k only the first k nodes in index order are sources and the
// totals are scaled by n / k; k = 0 is refused with a ValueError.
ScoreList compute_betweenness_centrality(const DirGraph& graph, bool normalized,
                                         std::optional<uint64_t> sample_size);

}  // namespace tw
