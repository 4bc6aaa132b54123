// The one place that decides a Cypher comparison of two values. The row by
// row predicate evaluation and every column-wise shortcut call it, so their
// results cannot drift apart.
#pragma once

#include "datatypes/value.h"
#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

class RegexCache;

// Equality is loose across the number kinds (Int64 1 = Float64 1.0) and
// Null equals Null; the order puts Null first, compares numbers by value, a
// date with a text that parses as a date, and leaves every other pair of
// kinds (and NaN) unordered, which makes all four order tests false. =~ is
// false unless both sides are texts and the right one compiles; `regexes`
// keeps the compiled patterns of a run (none: compiled for this call).
bool cypher_compare(const Value& left, ComparisonOperator op, const Value& right,
                    RegexCache* regexes = nullptr);

}  // namespace tw::cypher
