// Loose equality and the order of values, as filters and sorting use them.
#pragma once

#include <cstdint>

#include "datatypes/value.h"

namespace tw {

// Loose equality: numbers compare across UniqueId, Int64 and Float64.
bool values_equal(const Value& a, const Value& b) noexcept;

enum class Ordering : int8_t { Less = -1, Equal = 0, Greater = 1, Unordered = 2 };

// Null sorts below everything; a String against a DateTime is parsed as a date.
Ordering compare_values(const Value& a, const Value& b) noexcept;

// The order sorting puts values in: compare_values, except that a NaN is
// ordered as the largest number (above every other number, equal to any
// NaN) instead of unordered against numbers. Over Null and numbers this is
// a total order. Filters and comparisons keep compare_values, where NaN
// matches no comparison.
Ordering compare_for_sort(const Value& a, const Value& b) noexcept;

}  // namespace tw
