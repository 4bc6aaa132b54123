// ORDER BY after a RETURN or WITH sorts the rows that projection made, in
// which each item is a column: a sort key written as an item's expression,
// or holding one as a part, reads that column. Computing the expression
// again could not work for an aggregate (the rows it ran over are gone) nor
// for a grouping key over variables the grouping does not carry on.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Rewrites, in place, the keys of every ORDER BY right after a RETURN or
// WITH, also in the queries after UNION: each part that is written as an
// item's expression (compared as parsed trees) becomes a read of the
// item's column. Bare variables and constants stay as they are (they read
// the same), and so does a comprehension's mapping and filter, where the
// comprehension's own variable may mean something else. Running it again
// changes nothing.
void sort_by_projected_columns(std::vector<Clause>& clauses);

// Fails, naming the key, when an ORDER BY among `clauses` still holds an
// aggregate once its keys read the projected columns: its rows are no
// longer grouped, so there is nothing it could be computed over.
void check_order_by_aggregates(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
