// A hash map of lists whose copy asks the installed cancellation check as it
// goes. A property index of millions of values takes seconds to copy (every
// key is hashed again), and the deep copy of a store that a write on a
// shared store begins with would not stop for that long.
#pragma once

#include "datatypes/cancellation.h"

namespace tw {

// `Map` maps keys to lists (anything with size()); each entry counts as one
// unit of work and one per item of its list.
template <class Map>
class StoppableCopyMap : public Map {
  public:
    using Map::Map;
    StoppableCopyMap() = default;
    StoppableCopyMap(const StoppableCopyMap& other) : Map() { copy_entries(other); }
    StoppableCopyMap& operator=(const StoppableCopyMap& other) {
        if (this != &other) {
            Map::clear();
            copy_entries(other);
        }
        return *this;
    }
    StoppableCopyMap(StoppableCopyMap&&) noexcept = default;
    StoppableCopyMap& operator=(StoppableCopyMap&&) noexcept = default;
    ~StoppableCopyMap() = default;

  private:
    void copy_entries(const Map& other) {
        this->reserve(other.size());
        for (const auto& entry : other) {
            poll_cancellation(1 + entry.second.size());
            this->emplace(entry);
        }
    }
};

}  // namespace tw
