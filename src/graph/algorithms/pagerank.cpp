#include "graph/algorithms/pagerank.h"

#include <cmath>
#include <vector>

namespace tw {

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
        for (Position t = 0; t < n; ++t) {
            double sum = base;
            const auto senders = in.row(t);
            for (size_t i = 0; i < senders.size();) {
                in.prefetch_at_target(share.data(), in.offsets[t] + i + kPrefetchAhead);
                // Parallel edges sit side by side; their shares go in as one
                // product, so k edges of share d / k weigh exactly like one of d.
                const Position sender = senders[i];
                size_t end = i + 1;
                while (end < senders.size() && senders[end] == sender) ++end;
                const double s = share[sender];
                // Shares that are 0, negative or NaN are not passed on.
                if (s > 0.0) sum += end - i == 1 ? s : double(end - i) * s;
                i = end;
            }
            next[t] = sum;
            diff += std::fabs(rank[t] - sum);
        }
        rank.swap(next);
        if (tolerance > diff) break;
    }
    result.scores = ranked_scores(positions, rank);
    return result;
}

}  // namespace tw
