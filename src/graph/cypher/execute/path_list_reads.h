// A variable-length relationship or a path is bound in the rows and has no
// value: lists travel as list text, which cannot hold relationships. size()
// of a variable-length relationship is its number of hops, the size of the
// list of its relationships. Indexing one, UNWIND of one, a list
// comprehension over one, and any of these or size() of a path (which is no
// list) would give null, an empty list or one null row in silence: a query
// that holds one is refused before it runs, so that nothing it would write
// is written, with the message naming what to write instead.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails when a clause of one branch of a UNION (`clauses`) reads a name
// that stands there for a variable-length relationship or a path, as the
// rows carry it (name_scope.h), as a list.
void refuse_path_list_reads(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
