// Whether a projection's expression aggregates over rows.
#pragma once

#include <string_view>

#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

// A name Cypher aggregates with (count, sum, avg, mean, average, min, max,
// std, collect: its rows of the aggregate table), ASCII letters in any case.
bool is_aggregate_name(std::string_view name);

// True when the expression holds a call of an aggregate name where
// projections look for one: through arithmetic, negation, both parts of an
// index access, the results and ELSE of a CASE and the list and mapping of a
// comprehension; not into function arguments, list literal items, CASE
// operands or conditions, or comprehension filters.
bool contains_aggregate(const Expression& expression);

}  // namespace tw::cypher
