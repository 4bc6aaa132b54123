// Whether a projection's expression aggregates over rows.
#pragma once

#include <functional>
#include <string_view>

#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

// A name Cypher aggregates with (count, sum, avg, mean, average, min, max,
// std, collect: its rows of the aggregate table), ASCII letters in any case.
bool is_aggregate_name(std::string_view name);

// True when the expression holds a call of an aggregate name anywhere a
// projection computes one over its group: in every part of the expression
// (function arguments, list items, index access, CASE operands, conditions
// and results, a comprehension's list and mapping) but a comprehension's
// filter, which decides per element as a WHERE does per row. The arguments
// of an aggregate call are not looked into.
bool contains_aggregate(const Expression& expression);
bool contains_aggregate(const Predicate& predicate);

// True when an aggregate call found so holds another one in its arguments.
bool contains_nested_aggregate(const Expression& expression);

// Calls `visit` with each aggregate call found where contains_aggregate
// looks, in the order written.
void for_each_aggregate_call(const Expression& expression,
                             const std::function<void(const expr::FunctionCall&)>& visit);

}  // namespace tw::cypher
