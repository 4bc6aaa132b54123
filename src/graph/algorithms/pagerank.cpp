#include "graph/algorithms/pagerank.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "datatypes/cancellation.h"

namespace tw {
namespace {

// How many nodes an iteration sums between two counts of its work.
constexpr Position kNodesPerCount = 1024;

// Adds to `sum` the shares of t's senders, a run of parallel edges from one
// sender as one product, so that k edges of share d / k weigh exactly like
// one edge of share d.
double gather_runs(const CsrGraph& in, Position t, const std::vector<double>& share, double sum) {
    const uint64_t end = in.offsets[t + 1];
    for (uint64_t at = in.offsets[t]; at < end;) {
        in.prefetch_at_target(share.data(), at + kPrefetchAhead);
        const Position sender = in.targets[at];
        uint64_t run_end = at + 1;
        while (run_end < end && in.targets[run_end] == sender) ++run_end;
        const double s = share[sender];
        // Shares that are 0, negative or NaN are not passed on.
        if (s > 0.0) sum += run_end - at == 1 ? s : double(run_end - at) * s;
        at = run_end;
    }
    return sum;
}

bool has_parallel_edges(const CsrGraph& csr) {
    for (Position p = 0; p < csr.rows(); ++p) {
        for (uint64_t at = csr.offsets[p] + 1; at < csr.offsets[p + 1]; ++at) {
            if (csr.targets[at] == csr.targets[at - 1]) return true;
        }
    }
    return false;
}

}  // namespace

PageRankResult compute_pagerank(const DirGraph& graph, double damping_factor,
                                uint64_t max_iterations, double tolerance) {
    const NodePositions positions = number_nodes(graph);
    const uint32_t n = positions.size();
    PageRankResult result;
    if (n == 0) return result;
    const double d = damping_factor;
    const double inverse_n = 1.0 / double(n);
    const double teleport = (1.0 - d) / double(n);

    // Each node gathers the shares of its in-neighbours in ascending order of
    // the sender: the same sums, added in the same order, as senders pushing
    // their shares along their out-lists in turn, but with every write in place.
    const CsrGraph in = transpose(build_csr(graph, positions, EdgeRows::Outgoing));
    std::vector<double> coefficient(n, 0.0);
    std::vector<Position> dangling;
    {
        std::vector<uint64_t> out_degree(n, 0);
        for (Position sender : in.targets) ++out_degree[sender];
        for (Position p = 0; p < n; ++p) {
            if (out_degree[p] > 0) {
                coefficient[p] = d / double(out_degree[p]);
            } else {
                dangling.push_back(p);
            }
        }
    }

    // The senders of one node come sorted, so parallel edges sit side by side.
    const bool parallel_edges = has_parallel_edges(in);
    std::vector<double> rank(n, inverse_n);
    std::vector<double> next(n);
    std::vector<double> share(n);
    while (result.iterations < max_iterations) {
        ++result.iterations;
        double dangling_sum = 0.0;
        for (Position p : dangling) dangling_sum += rank[p];
        const double base = (dangling_sum * d) * inverse_n + teleport;
        for (Position p = 0; p < n; ++p) share[p] = coefficient[p] * rank[p];
        double diff = 0.0;
        // An iteration over a large graph is long enough to need checks
        // within it: the nodes count themselves and their senders as work,
        // a run of them at a time, so the sums stay free of checks.
        bool stop = false;
        for (Position begin = 0, end = 0; begin < n; begin = end) {
            end = n - begin > kNodesPerCount ? begin + kNodesPerCount : n;
            const uint64_t work = (in.offsets[end] - in.offsets[begin]) + (end - begin);
            if (cancellation_due(uint32_t(std::min<uint64_t>(work, kWorkUnitsPerCheck)))) {
                stop = true;
                break;
            }
            for (Position t = begin; t < end; ++t) {
                double sum = base;
                if (parallel_edges) {
                    sum = gather_runs(in, t, share, sum);
                } else {
                    for (uint64_t at = in.offsets[t]; at < in.offsets[t + 1]; ++at) {
                        in.prefetch_at_target(share.data(), at + kPrefetchAhead);
                        const double s = share[in.targets[at]];
                        // Shares that are 0, negative or NaN are not passed on.
                        if (s > 0.0) sum += s;
                    }
                }
                next[t] = sum;
                diff += std::fabs(rank[t] - sum);
            }
        }
        if (stop) throw Cancelled{};
        rank.swap(next);
        if (tolerance > diff) break;
    }
    result.scores = ranked_scores(positions, rank);
    return result;
}

}  // namespace tw
