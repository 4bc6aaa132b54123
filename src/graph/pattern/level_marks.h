// The nodes that the level being built of a breadth-first walk has reached.
// While few nodes have been met, the marks sit in a hash map, so that a walk
// from a narrow start costs what it walks, not a pass over every node slot;
// once many have, they move to a flat array over the slots, which a large
// walk reads fastest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/store/ids.h"

namespace tw {

class LevelMarks {
  public:
    // For nodes below `slots`.
    explicit LevelMarks(size_t slots) : slots_(slots), sparse_limit_(slots / 32 + 64) {}

    // Begins a new level: every node is unmarked again.
    void next_level() {
        if (++stamp_ != 0) return;
        std::fill(flat_.begin(), flat_.end(), 0);
        sparse_.clear();
        stamp_ = 1;
    }

    // Marks n; false when the level had marked it already.
    bool mark(NodeIndex n) {
        if (!flat_.empty()) {
            if (flat_[n] == stamp_) return false;
            flat_[n] = stamp_;
            return true;
        }
        auto [at, added] = sparse_.try_emplace(n, stamp_);
        if (!added) {
            if (at->second == stamp_) return false;
            at->second = stamp_;
        } else if (sparse_.size() > sparse_limit_) {
            go_flat();
        }
        return true;
    }

  private:
    void go_flat() {
        flat_.assign(slots_, 0);
        for (const auto& [n, stamp] : sparse_) flat_[n] = stamp;
        sparse_ = {};
    }

    size_t slots_;
    size_t sparse_limit_;
    uint32_t stamp_ = 0;  // marks equal to it belong to the current level
    HashMap<NodeIndex, uint32_t> sparse_;
    std::vector<uint32_t> flat_;
};

}  // namespace tw
