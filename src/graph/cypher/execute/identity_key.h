// The text by which grouping, DISTINCT and count(DISTINCT) tell values
// apart: value_to_string of the value (so Int64 1 and String "1" are one),
// except that a bare node variable stands for its node, not its title.
#pragma once

#include <string>

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

// The node a bare variable names in the row, when it names one and no
// value of that name hides it.
const NodeIndex* bare_node_of(const Expression& expression, const ResultRow& row);

// Appends the key of `value`, the result of `expression` on `row`, as one
// part of a key of several (key_parts.h).
void append_identity_key(const Expression& expression, const ResultRow& row, const Value& value,
                         std::string& key);

}  // namespace tw::cypher
