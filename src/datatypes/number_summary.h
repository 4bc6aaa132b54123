// A running summary of a sequence of numbers: how many, their sum in
// sequence order, and the smallest and largest that are not NaN.
#pragma once

#include <cstdint>
#include <limits>

namespace tw {

struct NumberSummary {
    uint64_t count = 0;
    uint64_t ordered = 0;  // the numbers that are not NaN
    double sum = 0.0;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void add(double x) noexcept {
        ++count;
        sum += x;
        if (x != x) return;
        ++ordered;
        if (x < low) low = x;
        if (x > high) high = x;
    }

    // NaN when every number was NaN: an infinity would claim a bound that
    // no number had.
    double min() const noexcept { return ordered ? low : std::numeric_limits<double>::quiet_NaN(); }
    double max() const noexcept {
        return ordered ? high : std::numeric_limits<double>::quiet_NaN();
    }
    double mean() const noexcept { return sum / static_cast<double>(count); }
};

}  // namespace tw
