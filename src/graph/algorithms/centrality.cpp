#include "graph/algorithms/centrality.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/algorithms/degrees.h"

namespace tw {

ScoreList compute_degree_centrality(const DirGraph& graph, bool normalized) {
    const size_t n = graph.node_count();
    if (n == 0) return {};
    const ConnectionEnds ends(graph);
    std::vector<NodeIndex> nodes;
    std::vector<uint64_t> counts;
    nodes.reserve(n);
    counts.reserve(n);
    const NodeIndex bound = graph.node_bound();
    for (NodeIndex node = 0; node < bound; ++node) {
        if (!graph.is_live(node)) continue;
        nodes.push_back(node);
        counts.push_back(ends.of(node));
    }
    const double factor = normalized && n != 1 ? 1.0 / double(n - 1) : 1.0;
    return ranked_counts(nodes, counts, factor);
}

namespace {

constexpr size_t kRowsAhead = 8;

// Breadth-first searches from 64 nodes at once: bit j of a node's word stands
// for the j-th search of the batch, so one pass over the edges advances all
// of them by one level. Calls reached(search, depth) once for every node a
// search reaches beyond its start.
template <class Reached>
void search_batch(const CsrGraph& rows, uint32_t first, uint32_t width, std::vector<uint64_t>& seen,
                  std::vector<uint64_t>& frontier, std::vector<uint64_t>& next, Reached&& reached) {
    const uint32_t n = rows.rows();
    std::fill(seen.begin(), seen.end(), 0);
    std::fill(frontier.begin(), frontier.end(), 0);
    for (uint32_t j = 0; j < width; ++j) seen[first + j] = frontier[first + j] = uint64_t(1) << j;
    // A level's two passes over millions of nodes take a good part of a
    // second: their nodes count as work a chunk at a time.
    for (uint64_t depth = 1;; ++depth) {
        for_each_index_counted(n, [&](uint64_t i) {
            const auto u = static_cast<Position>(i);
            const uint64_t bits = frontier[u];
            if (bits == 0) return true;
            for (Position w : rows.row(u)) next[w] |= bits;
            return true;
        });
        bool advanced = false;
        for_each_index_counted(n, [&](uint64_t i) {
            const auto w = static_cast<Position>(i);
            uint64_t fresh = next[w] & ~seen[w];
            next[w] = 0;
            frontier[w] = fresh;
            if (fresh == 0) return true;
            seen[w] |= fresh;
            advanced = true;
            for (; fresh != 0; fresh &= fresh - 1) reached(first + std::countr_zero(fresh), depth);
            return true;
        });
        if (!advanced) return;
    }
}

// Starts loading, for a search that takes the nodes in `order`, the row of
// the node at `far` and the values of the first neighbours of the node at
// `near`, whose row was asked for earlier. A place outside `order` (an index
// that wrapped below 0 included) is skipped.
template <class T>
[[gnu::always_inline]] inline void prefetch_ahead(const CsrGraph& rows,
                                                  const std::vector<Position>& order, size_t far,
                                                  size_t near, const T* values) {
    if (far < order.size()) __builtin_prefetch(rows.targets.data() + rows.offsets[order[far]]);
    if (near < order.size()) {
        const uint64_t start = rows.offsets[order[near]];
        rows.prefetch_at_target(values, start);
        rows.prefetch_at_target(values, start + 1);
    }
}

}  // namespace

ScoreList compute_closeness_centrality(const DirGraph& graph, bool normalized) {
    const NodePositions positions = number_nodes(graph);
    const uint32_t n = positions.size();
    if (n == 0) return {};
    // A search over the rows of incoming edges walks edges backwards: it finds
    // the distances from every other node towards its start.
    const CsrGraph towards = build_csr(graph, positions, EdgeRows::Incoming);
    std::vector<uint64_t> reached(n, 1);  // the node itself
    std::vector<uint64_t> distance_sum(n, 0);
    std::vector<uint64_t> seen(n), frontier(n), next(n, 0);
    for (uint32_t first = 0; first < n; first += 64) {
        const uint32_t width = std::min<uint32_t>(64, n - first);
        search_batch(towards, first, width, seen, frontier, next, [&](Position v, uint64_t depth) {
            ++reached[v];
            distance_sum[v] += depth;
        });
    }
    std::vector<double> scores(n, 0.0);
    for (uint32_t v = 0; v < n; ++v) {
        const uint64_t r = reached[v];
        const uint64_t s = distance_sum[v];
        if (r < 2 || s < 1) continue;
        const double x = double(r - 1) / double(s);
        scores[v] = normalized ? (x * double(r - 1)) / double(n - 1) : x;
    }
    return ranked_scores(positions, scores);
}

ScoreList compute_betweenness_centrality(const DirGraph& graph, bool normalized,
                                         std::optional<uint64_t> sample_size) {
    if (sample_size && *sample_size == 0) {
        throw value_error("sample_size must be a positive integer");
    }
    const NodePositions positions = number_nodes(graph);
    const uint32_t n = positions.size();
    std::vector<double> total(n, 0.0);
    if (n <= 2) {
        ScoreList scores(n);
        for (uint32_t p = 0; p < n; ++p) scores[p] = {0.0, positions.node_at[p]};
        return scores;
    }
    const CsrGraph out = build_csr(graph, positions, EdgeRows::Outgoing);
    // The predecessors of w on shortest paths are the sources of its incoming
    // edges one level closer, met once per edge.
    const CsrGraph in = transpose(out);
    const uint32_t sources = sample_size ? uint32_t(std::min<uint64_t>(n, *sample_size)) : n;

    std::vector<int64_t> distance(n, -1);
    std::vector<double> paths(n, 0.0);  // shortest paths from the source
    std::vector<double> dependency(n, 0.0);
    std::vector<Position> order;  // in the order the search took nodes from its queue
    order.reserve(n);
    for (Position s = 0; s < sources; ++s) {
        order.clear();
        paths[s] = 1.0;
        distance[s] = 0;
        order.push_back(s);
        for (size_t head = 0; head < order.size(); ++head) {
            prefetch_ahead(out, order, head + kRowsAhead, head + kRowsAhead / 2, distance.data());
            const Position v = order[head];
            const int64_t next_level = distance[v] + 1;
            // One search can cover the whole graph: each node counts its row.
            poll_cancellation(out.offsets[v + 1] - out.offsets[v] + 1);
            for (Position w : out.row(v)) {
                if (distance[w] < 0) {
                    distance[w] = next_level;
                    order.push_back(w);
                }
                if (distance[w] == next_level) paths[w] = paths[v] + paths[w];
            }
        }
        // Latest first, so every node has all its dependency before it passes
        // it on; each dependency receives its terms in the same order as from
        // per-node predecessor lists.
        for (size_t i = order.size(); i-- > 1;) {
            prefetch_ahead(in, order, i - kRowsAhead, i - kRowsAhead / 2, distance.data());
            const Position w = order[i];
            const int64_t previous_level = distance[w] - 1;
            const double carried = dependency[w] + 1.0;
            poll_cancellation(in.offsets[w + 1] - in.offsets[w] + 1);
            for (Position v : in.row(w)) {
                if (distance[v] == previous_level) {
                    dependency[v] = carried * (paths[v] / paths[w]) + dependency[v];
                }
            }
            total[w] = dependency[w] + total[w];
        }
        for (Position v : order) {
            distance[v] = -1;
            paths[v] = 0.0;
            dependency[v] = 0.0;
        }
    }
    if (normalized) {
        const double factor = 1.0 / ((double(n) - 2.0) * (double(n) - 1.0));
        for (double& c : total) c *= factor;
    }
    if (sample_size && *sample_size < n) {
        const double scale = double(n) / double(*sample_size);
        for (double& c : total) c *= scale;
    }
    return ranked_scores(positions, total);
}

}  // namespace tw
