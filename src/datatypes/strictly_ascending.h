// Whether a list of indices rises strictly, checked without a branch per
// item: a test-and-branch loop over a million items runs at half speed or
// full speed depending on where the compiler happens to place it, while a
// count of the falls, checked once per block, runs at full speed wherever
// it lands and still stops soon after a fall.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tw {

inline bool strictly_ascending(std::span<const uint32_t> items) {
    constexpr size_t kBlock = 1024;
    const uint32_t* at = items.data();
    for (size_t begin = 1; begin < items.size(); begin += kBlock) {
        const size_t end = std::min(items.size(), begin + kBlock);
        uint32_t falls = 0;
        for (size_t i = begin; i < end; ++i) falls += at[i - 1] >= at[i];
        if (falls != 0) return false;
    }
    return true;
}

}  // namespace tw
