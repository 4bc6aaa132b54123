/*
 * Growth and memory for U64Table: reserve doubles the capacity until the keys fit under 70% load,
 * allocate returns an array with every slot empty, and rehash reinserts the old live slots into a
 * new array.
 */
#include "graph/store/u64_table.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tw {

void U64Table::reserve(size_t count) {
    size_t capacity = capacity_;
    while (count > capacity / 10 * 7) capacity *= 2;
    if (capacity != capacity_) rehash(capacity);
}

// Large tables sit on huge pages where the system offers them: a probe then
// misses the cache but not the address translation as well.
U64Table::Slots U64Table::allocate(size_t capacity) {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = capacity * sizeof(Slot);
    const size_t align = bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding.
    void* p = std::aligned_alloc(align, (bytes + align - 1) / align * align);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (align == kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    Slot* slots = static_cast<Slot*>(p);
    for (size_t i = 0; i < capacity; ++i) slots[i] = Slot{kEmptyKey, 0};
    return Slots(slots);
}

void U64Table::rehash(size_t capacity) {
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

}  // namespace tw
