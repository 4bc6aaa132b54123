// A hash table from 64-bit keys to 32-bit values for the loaders' hot loops.
//
// The tables of a large load (millions of ids or endpoint pairs) are far
// larger than the cache, so every lookup is a cache miss. One flat array with
// linear probing keeps a lookup to one miss, and `prefetch` lets a loop ask
// for the slot of a key it will look up a few iterations later, so that the
// misses overlap instead of queueing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace tw {

class U64Table {
  public:
    // Never a key: node indices and 32-bit ids stay below it.
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);

    U64Table() { rehash(16); }
    // A moved-from table may only be destroyed or assigned to.
    U64Table(U64Table&&) noexcept = default;
    U64Table& operator=(U64Table&&) noexcept = default;

    size_t size() const noexcept { return size_; }

    // Room for `count` keys in all without growing.
    void reserve(size_t count);

    void prefetch(uint64_t key) const noexcept { __builtin_prefetch(&slots_[home(key)]); }

    const uint32_t* find(uint64_t key) const noexcept {
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.key == key) return &slot.value;
            if (slot.key == kEmptyKey) return nullptr;
        }
    }

    // The value stored under `key`, with `value` put there first when the
    // key was absent (second: true). Valid until the next insertion.
    std::pair<uint32_t*, bool> try_emplace(uint64_t key, uint32_t value) {
        if (size_ + 1 > capacity_ / 10 * 7) rehash(capacity_ * 2);
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.key == key) return {&slot.value, false};
            if (slot.key == kEmptyKey) {
                slot = {key, value};
                ++size_;
                return {&slot.value, true};
            }
        }
    }

    void insert_or_assign(uint64_t key, uint32_t value) { *try_emplace(key, value).first = value; }

  private:
    struct Slot {
        uint64_t key;
        uint32_t value;
    };

    size_t home(uint64_t key) const noexcept {
        // A full 64-bit mix: endpoint pairs differ mostly in a few low bits
        // of each half.
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return static_cast<size_t>(key) & mask_;
    }

    struct Free {
        void operator()(Slot* p) const noexcept { std::free(p); }
    };
    using Slots = std::unique_ptr<Slot[], Free>;

    static Slots allocate(size_t capacity);
    void rehash(size_t capacity);

    Slots slots_;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    size_t size_ = 0;
};

}  // namespace tw
