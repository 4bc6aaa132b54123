// A clause that reuses a variable the rows bound earlier must use it as the
// same kind: the matcher would not hold a node, relationship or path to a
// binding of another kind, so every row would pair with every match.
#pragma once

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails the query when a row binds a variable of the clause's patterns as
// another kind. A row binds a variable-length relationship as a path, so
// the two are one kind here.
void check_bound_variable_kinds(const Clause& clause, const ResultSet& rows);

}  // namespace tw::cypher
