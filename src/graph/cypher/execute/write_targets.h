// SET and REMOVE write node properties and DELETE removes nodes and
// relationships; a name that can hold neither fails every row that reaches
// the clause. Whether a name can is known from the clauses before it, so
// such a query is refused before it runs, rather than after the rows before
// the failing one were written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails, with the message the run would give, when a SET or REMOVE of a
// property (also in MERGE's ON CREATE SET and ON MATCH SET) names a variable
// that no clause before it can have bound to a node (never bound, or bound
// only to a relationship, a path or a value), or a DELETE one that none can
// have bound to a node or relationship. `clauses` is one branch of a UNION:
// a name bound in another branch is no binding here.
void check_write_targets(const std::vector<Clause>& clauses);

// "Variable 'm' not bound to a node in SET": for a SET or REMOVE (`clause`)
// whose variable names no node.
std::string not_bound_to_node(std::string_view variable, std::string_view clause);
// The same for a DELETE, whose variable may also name a relationship.
std::string not_bound_for_delete(std::string_view variable);

}  // namespace tw::cypher
