/*
 * Gives the live node slots dense positions and lays the edges out as compressed rows by a
 * counting sort: count each row's entries, turn the counts into row starts by a prefix sum, then
 * place each edge through a per-row cursor. build_csr reads number_nodes' positions for both ends
 * of each edge; transpose repeats the count and place over an existing layout.
 */
#include "graph/algorithms/csr_graph.h"

namespace tw {

NodePositions number_nodes(const DirGraph& graph) {
    NodePositions positions;
    const NodeIndex bound = graph.node_bound();
    positions.position_of.assign(bound, kNoIndex);
    positions.node_at.reserve(graph.node_count());
    for_each_index_counted(bound, [&](uint64_t slot) {
        const auto n = static_cast<NodeIndex>(slot);
        if (graph.is_live(n)) {
            // A node's position is the number of live slots below it, so live slots 0, 2 and 5 get
            // positions 0, 1 and 2.
            positions.position_of[n] = static_cast<Position>(positions.node_at.size());
            positions.node_at.push_back(n);
        }
        return true;
    });
    return positions;
}

CsrGraph build_csr(const DirGraph& graph, const NodePositions& positions, EdgeRows rows,
                   std::span<const double> edge_weights) {
    const uint32_t n = positions.size();
    const bool outgoing = rows != EdgeRows::Incoming;
    const bool incoming = rows != EdgeRows::Outgoing;
    const bool weighted = !edge_weights.empty();
    CsrGraph csr;
    csr.offsets.assign(size_t(n) + 1, 0);
    // Counted one row ahead, so the prefix sum leaves each row's start in place.
    for_each_edge(graph, positions, [&](Position s, Position t, EdgeIndex) {
        if (outgoing) ++csr.offsets[s + 1];
        if (incoming) ++csr.offsets[t + 1];
    });
    // For three rows, counts [0, 2, 1, 3] become offsets [0, 2, 3, 6]: row 1 starts at 2, and the
    // last offset is the entry total.
    for (uint32_t p = 0; p < n; ++p) csr.offsets[p + 1] += csr.offsets[p];
    csr.targets.resize(csr.offsets[n]);
    if (weighted) csr.weights.resize(csr.offsets[n]);
    // One write cursor per row, starting at its row start; edges come in ascending index, so each
    // row keeps that order.
    std::vector<uint64_t> next(csr.offsets.begin(), csr.offsets.end() - 1);
    for_each_edge(graph, positions, [&](Position s, Position t, EdgeIndex e) {
        if (outgoing) {
            const uint64_t at = next[s]++;
            csr.targets[at] = t;
            if (weighted) csr.weights[at] = edge_weights[e];
        }
        if (incoming) {
            const uint64_t at = next[t]++;
            csr.targets[at] = s;
            if (weighted) csr.weights[at] = edge_weights[e];
        }
    });
    return csr;
}

CsrGraph transpose(const CsrGraph& csr) {
    const uint32_t n = csr.rows();
    CsrGraph result;
    result.offsets.assign(size_t(n) + 1, 0);
    for_each_index_counted(csr.targets.size(), [&](uint64_t at) {
        ++result.offsets[csr.targets[at] + 1];
        return true;
    });
    for (uint32_t p = 0; p < n; ++p) result.offsets[p + 1] += result.offsets[p];
    result.targets.resize(csr.targets.size());
    std::vector<uint64_t> next(result.offsets.begin(), result.offsets.end() - 1);
    for (Position p = 0; p < n; ++p) {
        const auto row = csr.row(p);
        poll_cancellation(row.size() + 1);
        // Rows are read in ascending p, so every result row lists its p in ascending order.
        for (Position t : row) result.targets[next[t]++] = p;
    }
    return result;
}

}  // namespace tw
