// The one place that decides a Cypher comparison of two values. The row by
// row predicate evaluation and every column-wise shortcut call it, so their
// results cannot drift apart.
#pragma once

#include "datatypes/value.h"
#include "graph/cypher/expression.h"

namespace tw::cypher {

bool cypher_compare(const Value& left, ComparisonOperator op, const Value& right);

}  // namespace tw::cypher
