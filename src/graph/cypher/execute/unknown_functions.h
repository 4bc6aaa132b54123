// A call of a function the dialect does not have fails wherever a row
// reaches it, after the clauses before it had written; the name is known
// from the text alone, so a query that writes and calls one is refused
// before it runs, whether or not a row would reach the call. A query that
// only reads fails where a row reaches the call, as any failing expression
// does, and not where AND, OR or CASE pass it by.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails with "Unknown function: {name}" for the first call, in the order
// written, of one branch of a UNION (`clauses`) that names no scalar
// function or aggregate.
void refuse_unknown_functions(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
