// A set of node slots as one bit each: an eighth of a byte per slot to clear
// and small enough to stay in cache while a walk tests many nodes against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/store/ids.h"

namespace tw {

class SlotBits {
  public:
    SlotBits() = default;
    explicit SlotBits(size_t slots) { assign(slots); }

    // Empties the set and sizes it for slots below `slots`.
    void assign(size_t slots) { words_.assign((slots + 63) / 64, 0); }

    // `n` must be below the size given to assign().
    bool contains(NodeIndex n) const noexcept { return (words_[n >> 6] >> (n & 63)) & 1; }
    // True when `n` was not in the set yet.
    bool insert(NodeIndex n) noexcept {
        uint64_t& word = words_[n >> 6];
        const uint64_t bit = uint64_t(1) << (n & 63);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    void erase(NodeIndex n) noexcept { words_[n >> 6] &= ~(uint64_t(1) << (n & 63)); }

  private:
    std::vector<uint64_t> words_;
};

}  // namespace tw
