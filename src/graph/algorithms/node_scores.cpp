#include "graph/algorithms/node_scores.h"

#include <algorithm>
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

ScoreList ranked_counts(const NodePositions& positions, const std::vector<uint64_t>& counts,
                        double factor) {
    const uint64_t largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // A count far beyond the number of nodes would make the buckets the
    // largest thing here; comparing scores then costs less.
    if (largest > 4 * uint64_t(counts.size()) + 4096) {
        std::vector<double> scores(counts.size());
        for (size_t p = 0; p < counts.size(); ++p) scores[p] = double(counts[p]) * factor;
        return ranked_scores(positions, scores);
    }
    // starts[c]: how many positions have a count above c, which is where
    // the first of those with count c goes.
    std::vector<uint32_t> starts(largest + 2, 0);
    for (uint64_t count : counts) ++starts[largest - count + 1];
    for (uint64_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    ScoreList ranked(counts.size());
    for (size_t p = 0; p < counts.size(); ++p) {
        const uint64_t count = counts[p];
        ranked[starts[largest - count]++] = {double(count) * factor, positions.node_at[p]};
    }
    return ranked;
}

}  // namespace tw
