// What a variable of a clause names: a node, a relationship, a
// variable-length relationship or a path. A name keeps one kind: the
// matcher holds a reused name to its binding only for the same kind, so a
// name reused as another kind would silently match everything. Within one
// clause only a node name may be written twice.
#pragma once

#include <vector>

#include "graph/cypher/parse/query_tree.h"
#include "graph/pattern/pattern_variables.h"

namespace tw::cypher {

// The named variables of a MATCH, OPTIONAL MATCH (fused or not), CREATE or
// MERGE clause in the order written (a path name first); none for the
// other clauses. The names point into the clause.
std::vector<VariableUse> variable_uses(const Clause& clause);

// Throws the refusal when the clause itself names one variable as two
// kinds, or names two relationships, walks or paths with one name.
void check_clause_variable_kinds(const Clause& clause);

// The same for the patterns of one EXISTS, which make one pattern.
void check_pattern_variable_kinds(const std::vector<Pattern>& patterns);

}  // namespace tw::cypher
