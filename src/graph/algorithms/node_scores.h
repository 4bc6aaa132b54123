// One score per node, ranked for the centrality results.
#pragma once

#include <span>
#include <vector>

#include "graph/algorithms/csr_graph.h"

namespace tw {

struct NodeScore {
    double score;
    NodeIndex node;
};

using ScoreList = std::vector<NodeScore>;

// Pairs each position's score with its node and ranks them, highest score
// first; equal scores keep ascending node index order. The only test is
// "greater than", so a NaN counts as equal to every score and stays where the
// order around it puts it.
ScoreList ranked_scores(const NodePositions& positions, const std::vector<double>& scores);

// The same ranking of the scores count × factor, one count per node of
// `nodes` (ascending), for a positive finite factor: multiplying by it keeps
// distinct counts (below 2^53) apart and in order, so a counting sort on the
// counts ranks them as the comparison would.
ScoreList ranked_counts(std::span<const NodeIndex> nodes, std::span<const uint64_t> counts,
                        double factor);

}  // namespace tw
