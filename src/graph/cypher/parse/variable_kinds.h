// What a variable of a pattern names: a node, a relationship, a
// variable-length relationship or a path. A name keeps one kind: the
// matcher holds a reused name to its binding only for the same kind, so a
// name reused as another kind would silently match everything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

enum class VariableKind : uint8_t { Node, Relationship, VariableLength, Path };

struct VariableUse {
    std::string_view name;
    VariableKind kind;
};

// The named variables of a MATCH, OPTIONAL MATCH (fused or not), CREATE or
// MERGE clause in the order written (a path name first); none for the
// other clauses. The names point into the clause.
std::vector<VariableUse> variable_uses(const Clause& clause);

// "Variable `r` already names a relationship and cannot name a
// variable-length relationship".
std::string variable_kind_clash(std::string_view name, VariableKind bound, VariableKind used);

// Throws the clash message when the clause itself names one variable as two
// kinds.
void check_clause_variable_kinds(const Clause& clause);

}  // namespace tw::cypher
