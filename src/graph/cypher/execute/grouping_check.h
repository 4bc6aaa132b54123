// An aggregating RETURN or WITH item computes its non-aggregate parts from
// one row of its group, so a variable read there must be the same on every
// row of the group: a grouping key, or a variable a grouping key fixes.
// Anything else would answer with an arbitrary row's value (or Null when
// there is no key at all), so it is refused before the query runs.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails, naming the variable and the item, when an aggregating item of a
// RETURN or WITH among `clauses` reads a variable outside its aggregate
// calls that no grouping key of its projection fixes; also, naming the
// item, when one of its aggregates holds another in its argument.
void check_aggregate_grouping(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
