#include "graph/algorithms/communities.h"

#include <vector>

#include "datatypes/cancellation.h"
#include "graph/algorithms/csr_graph.h"

namespace tw {

double edge_weight(const DirGraph& graph, EdgeIndex e,
                   const std::optional<std::string>& weight_property) {
    if (!weight_property || !graph.is_live_edge(e)) return 1.0;
    const auto name = graph.find_name(*weight_property);
    if (!name) return 1.0;
    const Value* value = graph.edge_property(e, *name);
    if (!value) return 1.0;
    switch (value->kind()) {
        case ValueKind::UniqueId:
            return double(value->as_unique_id());
        case ValueKind::Int64:
            return double(value->as_int64());
        case ValueKind::Float64:
            return value->as_float64();
        default:
            return 1.0;
    }
}

namespace {

// One weight per edge slot (vacant slots 0.0); empty without a property name,
// when every edge weighs 1.0.
std::vector<double> edge_weights(const DirGraph& graph,
                                 const std::optional<std::string>& weight_property) {
    if (!weight_property) return {};
    std::vector<double> weights(graph.edge_slot_count(), 0.0);
    const auto name = graph.find_name(*weight_property);
    for_each_index_counted(weights.size(), [&](uint64_t slot) {
        const auto e = static_cast<EdgeIndex>(slot);
        if (graph.is_live_edge(e)) weights[e] = name ? edge_weight(graph, e, weight_property) : 1.0;
        return true;
    });
    return weights;
}

// The standard modularity of the partition on the undirected multigraph:
// the sum over communities of W_c / m - (K_c / 2m)^2, with W_c the weight of
// the edges inside c (a self-loop once) and K_c the weighted degree of its
// nodes (a self-loop twice). 0 when m is exactly 0.
double modularity(const DirGraph& graph, const NodePositions& positions,
                  const std::vector<uint32_t>& community, uint32_t communities, double m,
                  const std::vector<double>& weights) {
    if (m == 0.0) return 0.0;
    std::vector<double> inside(communities, 0.0);
    std::vector<double> degree(communities, 0.0);
    for_each_edge(graph, positions, [&](Position s, Position t, EdgeIndex e) {
        const double w = weights.empty() ? 1.0 : weights[e];
        const uint32_t cs = community[s];
        const uint32_t ct = community[t];
        degree[cs] += w;
        degree[ct] += w;
        if (cs == ct) inside[cs] += w;
    });
    const double two_m = m + m;
    double sum = 0.0;
    for (uint32_t c = 0; c < communities; ++c) {
        const double share = degree[c] / two_m;
        sum += inside[c] / m - share * share;
    }
    return sum;
}

// Renumbers the labels by first appearance along the positions (in place)
// and returns the number of communities.
uint32_t renumber(std::vector<uint32_t>& label) {
    std::vector<uint32_t> id_of(label.size(), kNoIndex);
    uint32_t next = 0;
    for (uint32_t& l : label) {
        if (id_of[l] == kNoIndex) id_of[l] = next++;
        l = id_of[l];
    }
    return next;
}

CommunityResult finish(const DirGraph& graph, const NodePositions& positions,
                       std::vector<uint32_t> label, double m, const std::vector<double>& weights) {
    CommunityResult result;
    result.num_communities = renumber(label);
    result.assignments.resize(label.size());
    for (Position p = 0; p < label.size(); ++p) {
        result.assignments[p] = {label[p], positions.node_at[p]};
    }
    result.modularity = modularity(graph, positions, label, result.num_communities, m, weights);
    return result;
}

std::vector<uint32_t> own_labels(uint32_t n) {
    std::vector<uint32_t> label(n);
    for (uint32_t p = 0; p < n; ++p) label[p] = p;
    return label;
}

// Dense tallies keyed by community (or label) for one node at a time, with
// the list of the keys touched so that only those are reset.
template <class Count>
struct Tally {
    std::vector<Count> count;
    std::vector<uint32_t> touched;

    explicit Tally(uint32_t keys) : count(keys, Count(0)) { touched.reserve(64); }
    void add(uint32_t key, Count amount) {
        // A tally back at exactly 0 lists its key again; a repeat cannot
        // change the choice.
        if (count[key] == Count(0)) touched.push_back(key);
        count[key] = amount + count[key];
    }
    // Starts loading the tally of the community of the entry `at`, whose
    // community was asked for earlier.
    [[gnu::always_inline]] void prefetch(const std::vector<uint32_t>& community,
                                         const CsrGraph& adjacency, uint64_t at) const noexcept {
        if (at < adjacency.targets.size()) {
            __builtin_prefetch(count.data() + community[adjacency.targets[at]]);
        }
    }
    void reset() {
        for (uint32_t key : touched) count[key] = Count(0);
        touched.clear();
    }
};

}  // namespace

CommunityResult compute_louvain_communities(const DirGraph& graph,
                                            const std::optional<std::string>& weight_property,
                                            double resolution) {
    const NodePositions positions = number_nodes(graph);
    const uint32_t n = positions.size();
    if (n == 0) return {};
    const std::vector<double> weights = edge_weights(graph, weight_property);
    const CsrGraph adjacency = build_csr(graph, positions, EdgeRows::Both, weights);
    double m = 0.0;
    for_each_edge(graph, positions, [&](Position, Position, EdgeIndex e) {
        m += weights.empty() ? 1.0 : weights[e];
    });
    if (m == 0.0) return finish(graph, positions, own_labels(n), m, weights);

    const auto weight_at = [&](uint64_t entry) {
        return adjacency.weights.empty() ? 1.0 : adjacency.weights[entry];
    };
    std::vector<double> degree(n, 0.0);
    for (Position p = 0; p < n; ++p) {
        poll_cancellation(adjacency.offsets[p + 1] - adjacency.offsets[p] + 1);
        for (uint64_t at = adjacency.offsets[p]; at < adjacency.offsets[p + 1]; ++at) {
            degree[p] += weight_at(at);
        }
    }
    std::vector<uint32_t> community = own_labels(n);
    std::vector<double> total = degree;  // degree weight per community
    Tally<double> links(n);
    const double gamma = resolution;
    const double denominator = 2.0 * m * m;

    for (int pass = 0; pass < 100; ++pass) {
        bool moved = false;
        for (Position i = 0; i < n; ++i) {
            // A pass takes seconds on a large graph: each node counts its
            // neighbours as work.
            poll_cancellation(adjacency.offsets[i + 1] - adjacency.offsets[i] + 1);
            const uint32_t own = community[i];
            const double k = degree[i];
            for (uint64_t at = adjacency.offsets[i]; at < adjacency.offsets[i + 1]; ++at) {
                adjacency.prefetch_at_target(community.data(), at + kPrefetchAhead);
                links.prefetch(community, adjacency, at + kPrefetchAhead / 2);
                links.add(community[adjacency.targets[at]], weight_at(at));
            }
            const double stay =
                links.count[own] / m - (((total[own] - k) * gamma) * k) / denominator;
            uint32_t best = own;
            double best_gain = 0.0;
            for (uint32_t c : links.touched) {
                if (c == own) continue;
                const double gain =
                    (links.count[c] / m - ((total[c] * gamma) * k) / denominator) - stay;
                // Strictly greater: ties go to the community met first, NaN never wins.
                if (gain > best_gain) {
                    best = c;
                    best_gain = gain;
                }
            }
            links.reset();
            if (best != own) {
                total[own] = total[own] - k;
                total[best] = k + total[best];
                community[i] = best;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return finish(graph, positions, std::move(community), m, weights);
}

CommunityResult compute_label_propagation(const DirGraph& graph, uint64_t max_iterations) {
    const NodePositions positions = number_nodes(graph);
    const uint32_t n = positions.size();
    if (n == 0) return {};
    const CsrGraph adjacency = build_csr(graph, positions, EdgeRows::Both);
    std::vector<uint32_t> label = own_labels(n);
    Tally<uint32_t> votes(n);
    for (uint64_t pass = 0; pass < max_iterations; ++pass) {
        bool changed = false;
        for (Position i = 0; i < n; ++i) {
            // A pass takes up to seconds on a large graph: each node counts
            // its neighbours as work.
            const auto neighbours = adjacency.row(i);
            poll_cancellation(neighbours.size() + 1);
            if (neighbours.empty()) continue;
            for (uint64_t at = adjacency.offsets[i]; at < adjacency.offsets[i + 1]; ++at) {
                adjacency.prefetch_at_target(label.data(), at + kPrefetchAhead);
                votes.prefetch(label, adjacency, at + kPrefetchAhead / 2);
                votes.add(label[adjacency.targets[at]], 1);
            }
            uint32_t best = votes.touched.front();
            for (uint32_t l : votes.touched) {
                if (votes.count[l] > votes.count[best]) best = l;
            }
            votes.reset();
            if (best != label[i]) {
                label[i] = best;
                changed = true;
            }
        }
        if (!changed) break;
    }
    return finish(graph, positions, std::move(label), double(graph.edge_count()), {});
}

}  // namespace tw
