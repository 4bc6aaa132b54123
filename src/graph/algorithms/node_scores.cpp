#include "graph/algorithms/node_scores.h"

#include <span>

#include "graph/query/stable_merge_sort.h"

namespace tw {

ScoreList ranked_scores(const NodePositions& positions, const std::vector<double>& scores) {
    ScoreList ranked(scores.size());
    for (size_t p = 0; p < scores.size(); ++p) ranked[p] = {scores[p], positions.node_at[p]};
    // The merge sort stays well defined when a NaN makes the order inconsistent.
    stable_merge_sort(std::span<NodeScore>(ranked),
                      [](const NodeScore& a, const NodeScore& b) { return a.score > b.score; });
    return ranked;
}

}  // namespace tw
