#include "graph/algorithms/node_scores.h"

#include <algorithm>
#include <span>

#include "graph/query/stable_merge_sort.h"

namespace tw {

namespace {

// Highest score first, ties in the order given. The merge sort stays well
// defined when a NaN makes the order inconsistent.
void sort_ranked(ScoreList& ranked) {
    stable_merge_sort(std::span<NodeScore>(ranked),
                      [](const NodeScore& a, const NodeScore& b) { return a.score > b.score; });
}

}  // namespace

ScoreList ranked_scores(const NodePositions& positions, const std::vector<double>& scores) {
    ScoreList ranked(scores.size());
    for (size_t p = 0; p < scores.size(); ++p) ranked[p] = {scores[p], positions.node_at[p]};
    sort_ranked(ranked);
    return ranked;
}

ScoreList ranked_counts(std::span<const NodeIndex> nodes, std::span<const uint64_t> counts,
                        double factor) {
    const uint64_t largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // A count far beyond the number of nodes would make the buckets the
    // largest thing here; comparing scores then costs less.
    if (largest > 4 * uint64_t(counts.size()) + 4096) {
        ScoreList ranked(counts.size());
        for (size_t p = 0; p < counts.size(); ++p)
            ranked[p] = {double(counts[p]) * factor, nodes[p]};
        sort_ranked(ranked);
        return ranked;
    }
    // starts[c]: how many nodes have a count above c, which is where the
    // first of those with count c goes.
    std::vector<uint32_t> starts(largest + 2, 0);
    for (uint64_t count : counts) ++starts[largest - count + 1];
    for (uint64_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    // The ranked places first, in a narrow array, so that the wide entries
    // are written once and in order.
    std::vector<uint32_t> order(counts.size());
    for (size_t p = 0; p < counts.size(); ++p) order[starts[largest - counts[p]]++] = uint32_t(p);
    ScoreList ranked;
    ranked.reserve(counts.size());
    for (uint32_t p : order) ranked.push_back({double(counts[p]) * factor, nodes[p]});
    return ranked;
}

}  // namespace tw
