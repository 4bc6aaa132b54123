// A pattern (of MATCH, OPTIONAL MATCH, MERGE, CREATE or EXISTS) joins the
// names the rows hold as later patterns do: a node or relationship the row
// binds is that node or relationship. A name the rows bind used there as
// another kind, a walk or path name used there at all, or a name the rows
// hold only as a value (a WITH alias or an UNWIND), could not be joined and
// would silently stand for a fresh node or relationship: every row would
// pair with every match, and CREATE or MERGE would make a second node.
// CREATE and MERGE never join a relationship the rows bind (they make or
// find their own), so they may not reuse its name. A query that does any of
// this is refused before it runs, so nothing is written.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails when a pattern of one branch of a UNION (`clauses`), in a pattern
// clause or an EXISTS of any clause, uses a name the rows reaching it hold
// (name_scope.h) in a way that does not join what they hold.
void refuse_pattern_name_reuses(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
