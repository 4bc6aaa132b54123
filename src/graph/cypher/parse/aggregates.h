// Whether a projection's expression aggregates over rows.
#pragma once

#include <string_view>

#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

// count, sum, avg, mean, average, min, max, std or collect, any letter case.
bool is_aggregate_name(std::string_view name);

// True when the expression holds a call of count, sum, avg, mean, average,
// min, max, std or collect (any letter case) where projections look for
// one: through arithmetic, negation, both parts of an index access, the
// results and ELSE of a CASE and the list and mapping of a comprehension;
// not into function arguments, list literal items, CASE operands or
// conditions, or comprehension filters.
bool contains_aggregate(const Expression& expression);

}  // namespace tw::cypher
