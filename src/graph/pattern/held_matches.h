// The matches of a walk that began at another node of its pattern than the
// first, held until the walk is done, so that they can be handed out in the
// order in which a walk from the first node finds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/store/ids.h"

namespace tw {

// One hop of a held match, by the hop's place in the pattern.
struct HeldHop {
    // The place of the hop's far end among the ends that the hop's near
    // node (the one written first) offers, in the order a walk from that
    // node meets them. With the first node, the ranks order the matches.
    uint64_t rank = 0;
    // A single hop's edge (kNoIndex when it was read from a neighbour list
    // and is not bound), or a walk's number of hops.
    uint32_t edge_or_hops = kNoIndex;
    // Where a walk's steps begin among the matcher's held steps.
    size_t path_begin = 0;
};

class HeldMatches {
  public:
    void clear(size_t positions, size_t hops);
    // Holds a match of these nodes (one per position) and returns its
    // number; its hops are left for the caller to fill.
    size_t add(std::span<const NodeIndex> nodes);
    size_t size() const noexcept { return positions_ == 0 ? 0 : nodes_.size() / positions_; }
    std::span<const NodeIndex> nodes(size_t match) const {
        return {nodes_.data() + match * positions_, positions_};
    }
    HeldHop& hop(size_t match, size_t position) { return hops_[match * hop_count_ + position]; }
    const HeldHop& hop(size_t match, size_t position) const {
        return hops_[match * hop_count_ + position];
    }
    // The numbers of the matches ordered by their first node, then by the
    // ranks of their hops in the pattern's order: the order of the walk
    // from the first node, in which no two matches agree on all of these.
    std::vector<size_t> in_walk_order() const;

  private:
    size_t positions_ = 0;
    size_t hop_count_ = 0;
    std::vector<NodeIndex> nodes_;
    std::vector<HeldHop> hops_;
};

}  // namespace tw
