// Whether a clause lays a pattern onto the graph: MATCH-like and writing
// clauses, and EXISTS wherever a condition may stand.
#pragma once

#include <span>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// True for MATCH, OPTIONAL MATCH, CREATE, MERGE and every clause but the
// projections, filters and UNWIND, and for those when one of their
// expressions or conditions holds an EXISTS.
bool reads_patterns(const Clause& clause);

// Whether any of the clauses does.
bool any_reads_patterns(std::span<const Clause> clauses);

}  // namespace tw::cypher
