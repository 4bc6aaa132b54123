/*
 * Keeps the held matches flat: positions_ nodes and hop_count_ hops per match, so match m begins
 * at m * positions_ in nodes_ and at m * hop_count_ in hops_.
 */
#include "graph/pattern/held_matches.h"

#include <algorithm>
#include <numeric>

#include "datatypes/cancellation.h"

namespace tw {

void HeldMatches::clear(size_t positions, size_t hops) {
    // Must run before add(), since size() divides by the position count set here.
    positions_ = positions;
    hop_count_ = hops;
    nodes_.clear();
    hops_.clear();
}

size_t HeldMatches::add(std::span<const NodeIndex> nodes) {
    const size_t match = size();
    nodes_.insert(nodes_.end(), nodes.begin(), nodes.end());
    // The new hops start out as default HeldHop values, for the caller to overwrite through hop().
    hops_.resize(hops_.size() + hop_count_);
    return match;
}

std::vector<size_t> HeldMatches::in_walk_order() const {
    std::vector<size_t> order(size());
    std::iota(order.begin(), order.end(), size_t{0});
    // A sort of many matches is work like any walk: counted up front.
    poll_cancellation(order.size());
    // Ties on the first node fall to the hop ranks in pattern order. For example, two matches at
    // node 3 with first-hop ranks 2 and 1 sort the second first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const NodeIndex first_a = nodes_[a * positions_];
        const NodeIndex first_b = nodes_[b * positions_];
        if (first_a != first_b) return first_a < first_b;
        for (size_t h = 0; h < hop_count_; ++h) {
            const uint64_t rank_a = hop(a, h).rank;
            const uint64_t rank_b = hop(b, h).rank;
            if (rank_a != rank_b) return rank_a < rank_b;
        }
        return false;
    });
    return order;
}

}  // namespace tw
