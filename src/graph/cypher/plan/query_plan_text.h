// The plan text an EXPLAIN query returns: one numbered step per clause of
// the planned query.
#pragma once

#include <string>
#include <vector>

#include "graph/cypher/parse/expression.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

std::string format_query_plan(const CypherQuery& query);

// The short text of an expression in a plan step: "n.name", "n",
// "count(DISTINCT n.x)", a literal's value debug text, "*", otherwise the
// expression's debug text.
std::string plan_expression_text(const Expression& expression);

// The node types written in the clause's node patterns, in order, repeats
// kept.
std::vector<std::string> match_node_types(const MatchClause& match);

}  // namespace tw::cypher
