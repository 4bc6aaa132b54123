// An EXISTS joins its patterns to the row as a later MATCH would: a node or
// relationship the row binds is that node or relationship. A name the row
// binds used there as another kind, or a walk or path name used there at
// all, could not be joined and would silently ask about a fresh variable,
// so a query that does so is refused before it runs, with the message a
// MATCH gives for the same reuse.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails when an EXISTS of one branch of a UNION (`clauses`), in any clause,
// uses a name the rows reaching it bind (name_scope.h) in a way that does
// not join that binding.
void refuse_exists_reuses(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
