// When an OPTIONAL MATCH and the WITH right after it run as one fused
// clause, whose count(*) counts the matches of each row instead of the rows
// the OPTIONAL MATCH leaves (0 for a row without a match, not 1). One rule,
// applied before the query is explained or run: EXPLAIN shows the fused
// step exactly where the run counts matches, in every branch of a UNION.
#pragma once

#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Whether the pair fuses, `held` being what the rows hold as the OPTIONAL
// MATCH starts: the OPTIONAL MATCH names no path, and every item of the
// WITH is count(*) or count of a variable without DISTINCT, at least one,
// or a variable the pattern does not bind itself (no relationship of it,
// no node of it that the rows do not already hold as a node). A grouping
// variable the pattern binds would make each match a group of its own.
bool fuses_optional_count(const MatchClause& match, const WithClause& with, const NameScope& held);

// Replaces each such pair of each branch by one fused clause. The first
// clause of a branch sees no rows yet and matches like MATCH, so an OPTIONAL
// MATCH there is left as written.
void fuse_optional_match_counts(CypherQuery& query);

}  // namespace tw::cypher
