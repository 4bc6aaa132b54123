// A clause that reuses a variable the rows bound earlier must use it as the
// same kind: the matcher would not hold a node, relationship or path to a
// binding of another kind, so every row would pair with every match.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/pattern/pattern_variables.h"

namespace tw::cypher {

// Fails the query when a row binds a variable of the clause's patterns as
// another kind. A bound node or relationship joins the clause's matches
// to the row; a bound path (a row holds a variable-length relationship as
// a path) cannot be joined, so a walk or path of the clause may not reuse
// its name.
void check_bound_variable_kinds(const Clause& clause, const ResultSet& rows);

// The refusal of the first of `uses` (a clause's) that `row` binds as
// another kind; nothing when the row agrees with all of them.
std::optional<std::string> bound_kind_fault(std::span<const VariableUse> uses,
                                            const ResultRow& row);

// The refusal of a pattern's `used` of a name that the rows bind as
// `bound`, or nothing when the use joins the binding (a node as a node, a
// relationship as a relationship). A walk is bound as the path a row holds
// it as.
std::optional<std::string> bound_reuse_fault(std::string_view name, VariableKind bound,
                                             VariableKind used);

}  // namespace tw::cypher
