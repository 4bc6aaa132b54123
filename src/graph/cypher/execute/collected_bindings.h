// collect() gathers values, and a relationship or path variable has none
// (it reads as null): collecting one would give an empty list in every
// group, however many it counts. A query that does so is refused before it
// runs, so that nothing it would write is written, with the message naming
// what to collect instead.
#pragma once

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Fails when a RETURN or WITH of the query, or of a query after its UNION,
// collects a bare variable that stands there for a relationship or path.
// Where a name stands for which kind is followed clause by clause as the
// rows carry it: a MATCH, CREATE or MERGE binds it, a WITH passes it on
// (under its own name, or unprojected when the WITH does not group), and a
// value of the name (WITH ... AS, UNWIND) hides it.
void refuse_collected_bindings(const CypherQuery& query);

}  // namespace tw::cypher
