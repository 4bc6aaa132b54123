// The order ORDER BY puts rows in, on keys computed up front: one key per
// item per row, row after row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/value.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/query/stable_merge_sort.h"

namespace tw::cypher {

class OrderByLess {
  public:
    OrderByLess(const std::vector<OrderItem>& items, const std::vector<Value>& keys)
        : items_(items), keys_(keys) {}

    // Whether row a sorts strictly before row b: the first item whose keys
    // differ decides.
    bool operator()(uint32_t a, uint32_t b) const;

  private:
    const std::vector<OrderItem>& items_;
    const std::vector<Value>& keys_;
};

// The positions 0..count-1 in stable order.
std::vector<uint32_t> all_in_order(size_t count, const OrderByLess& less);

// The first `wanted` items offered, in the stable order of `before`
// (items offered in input order). An item that does not sort before the
// last of the best so far cannot be among them (on a tie the earlier item
// wins), so most items cost one comparison; the candidates are sorted and
// cut whenever a batch has gathered. `wanted` may exceed the items there
// will be: room is made as they come.
template <class Item, class Before>
class FirstInOrder {
  public:
    FirstInOrder(size_t wanted, Before before)
        : wanted_(wanted), batch_(std::max<size_t>(wanted, 1024)), before_(std::move(before)) {
        if (wanted_ > 0)
            best_.reserve(std::min(wanted_, kFirstRoom) + std::min(batch_, kFirstRoom));
    }

    // Whether the item became a candidate (a later cut may still drop it).
    bool offer(const Item& item) {
        if (wanted_ == 0 || (full_ && !before_(item, best_[wanted_ - 1]))) return false;
        best_.push_back(item);
        if (best_.size() == wanted_ + batch_) {
            cut();
            full_ = true;
        }
        return true;
    }

    // The candidates so far, in no particular order.
    std::span<const Item> candidates() const noexcept { return best_; }

    std::vector<Item> take() && {
        cut();
        return std::move(best_);
    }

  private:
    static constexpr size_t kFirstRoom = size_t{1} << 16;

    void cut() {
        stable_merge_sort(std::span<Item>(best_), before_);
        if (best_.size() > wanted_) best_.resize(wanted_);
    }

    size_t wanted_;
    size_t batch_;
    Before before_;
    std::vector<Item> best_;
    bool full_ = false;
};

// The first `wanted` positions of 0..count-1 in the stable order of `less`.
template <class Less>
std::vector<uint32_t> first_in_order(size_t count, size_t wanted, const Less& less) {
    FirstInOrder<uint32_t, const Less&> first(wanted, less);
    for (uint32_t position = 0; position < count; ++position) first.offer(position);
    return std::move(first).take();
}

}  // namespace tw::cypher
