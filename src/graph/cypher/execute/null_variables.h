// A variable that an OPTIONAL MATCH left without a match holds null in the
// rows after it, also once a WITH passes it on under its own or another
// name. Null is no node: a pattern through such a variable matches nothing,
// where a variable the row does not hold at all is free for the pattern to
// bind.
#pragma once

#include <string_view>

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Whether the row holds `name` as null: a null value and no node,
// relationship or path bound under that name.
bool holds_null(const ResultRow& row, std::string_view name);

// Whether a node or relationship variable of `pattern` is one the row
// holds as null, so that the pattern can match nothing for the row.
bool meets_null(const ResultRow& row, const Pattern& pattern);
// The same for any pattern of the clause.
bool meets_null(const ResultRow& row, const MatchClause& match);

// Gives every variable of the clause that the row does not hold (node,
// relationship and path variables) a null value: the row of an OPTIONAL
// MATCH that found nothing.
void hold_new_variables_as_null(ResultRow& row, const MatchClause& match);

}  // namespace tw::cypher
