// A variable that an OPTIONAL MATCH left without a match holds null in the
// rows after it, also once a WITH passes it on under its own or another
// name. Null is no node: a pattern through such a variable matches nothing,
// where a variable the row does not hold at all is free for the pattern to
// bind; SET, REMOVE and DELETE of it write nothing for the row, and CREATE
// and MERGE through it fail.
#pragma once

#include <optional>
#include <string>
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

// Fails the writing clause when the row holds the variable as null: no
// relationship can start or end at null, and the node it stood for was not
// found, so creating a new one would invent it.
void refuse_null_endpoint(const ResultRow& row, const std::optional<std::string>& variable,
                          std::string_view clause);

}  // namespace tw::cypher
