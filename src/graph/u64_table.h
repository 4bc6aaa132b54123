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
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tw {

class U64Table {
  public:
    // Never a key: node indices and 32-bit ids stay below it.
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);

    U64Table() { rehash(16); }
    U64Table(U64Table&&) noexcept = default;
    U64Table& operator=(U64Table&&) noexcept = default;

    size_t size() const noexcept { return size_; }

    // Room for `count` keys in all without growing.
    void reserve(size_t count) {
        size_t capacity = capacity_;
        while (count > capacity / 10 * 7) capacity *= 2;
        if (capacity != capacity_) rehash(capacity);
    }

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

    // Large tables sit on huge pages where the system offers them: a probe
    // then misses the cache but not the address translation as well.
    static Slots allocate(size_t capacity) {
        constexpr size_t kHugePage = size_t(2) << 20;
        const size_t bytes = capacity * sizeof(Slot);
        const size_t align = bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
        void* p = std::aligned_alloc(align, (bytes + align - 1) / align * align);
        if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (align == kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
        Slot* slots = static_cast<Slot*>(p);
        for (size_t i = 0; i < capacity; ++i) slots[i] = Slot{kEmptyKey, 0};
        return Slots(slots);
    }

    void rehash(size_t capacity) {
        Slots old = std::exchange(slots_, allocate(capacity));
        const size_t old_capacity = std::exchange(capacity_, capacity);
        mask_ = capacity - 1;
        for (size_t j = 0; j < old_capacity; ++j) {
            const Slot& slot = old[j];
            if (slot.key == kEmptyKey) continue;
            size_t i = home(slot.key);
            while (slots_[i].key != kEmptyKey) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    Slots slots_;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    size_t size_ = 0;
};

}  // namespace tw
