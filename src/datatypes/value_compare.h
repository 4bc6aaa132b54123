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

// The order every sort puts values in: a strict weak ordering over all
// values, so it never answers Unordered. Kinds come in the rank Null (a
// missing value) < Boolean < number < String < DateTime, each compared only
// with its own kind: a text is never read as a date here. Numbers of every
// kind compare by their exact value, and a NaN is the largest number (above
// infinity, equal to any NaN). Filters and comparisons keep compare_values,
// where a NaN matches no comparison and kinds that do not compare stay
// unordered.
Ordering compare_for_sort(const Value& a, const Value& b) noexcept;

}  // namespace tw
