// collect() gathers values, and a relationship or path variable has none
// (it reads as null): collecting one would give an empty list in every
// group, however many it counts. A query that does so is refused before it
// runs, so that nothing it would write is written, with the message naming
// what to collect instead.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails when a RETURN or WITH of one branch of a UNION (`clauses`) collects
// a bare variable that stands there for a relationship or path, as the
// rows carry it (name_scope.h).
void refuse_collected_bindings(const std::vector<Clause>& clauses);

}  // namespace tw::cypher
