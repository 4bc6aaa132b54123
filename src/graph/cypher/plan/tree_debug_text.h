// The structural debug text of query trees: a variant without fields is its
// name, one with unnamed fields is Name(a, b), one with named fields is
// Name { field: value, ... }; texts in double quotes with backslash escapes,
// lists in [...], optional values as Some(...) or None, values as their
// debug_text. EXPLAIN shows it for expressions without a short form.
#pragma once

#include <string>

#include "graph/cypher/parse/expression.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/pattern/pattern.h"

namespace tw::cypher {

std::string debug_text(const Expression& expression);
// The debug text with function names in lower case, as they are looked up:
// two expressions that compute alike (COUNT(*) and count(*)) share it.
std::string comparable_text(const Expression& expression);
std::string debug_text(const Predicate& predicate);
std::string debug_text(ComparisonOperator op);
std::string debug_text(const Pattern& pattern);
std::string debug_text(const Clause& clause);
std::string debug_text(const CypherQuery& query);

}  // namespace tw::cypher
