// Whether a clause lays a pattern onto the graph: MATCH-like and writing
// clauses, and EXISTS wherever a condition may stand.
#pragma once

#include <functional>
#include <span>

#include "graph/cypher/parse/clause_reads.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Which rows an EXISTS of a clause reads.
using ExistsPlace = ReadPlace;

using ExistsVisitor = std::function<void(const pred::Exists&, ExistsPlace)>;

// Calls visit for each EXISTS of the clause's expressions and conditions,
// in the order written. A MATCH's patterns hold none.
void for_each_exists(const Clause& clause, const ExistsVisitor& visit);

// Whether the clause holds an EXISTS.
bool has_exists(const Clause& clause);

// True for MATCH, OPTIONAL MATCH, CREATE, MERGE and every clause but the
// projections, filters and UNWIND, and for those when one of their
// expressions or conditions holds an EXISTS.
bool reads_patterns(const Clause& clause);

// Whether any of the clauses does.
bool any_reads_patterns(std::span<const Clause> clauses);

}  // namespace tw::cypher
