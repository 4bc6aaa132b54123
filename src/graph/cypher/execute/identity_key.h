// What a bare variable stands for, and the text by which grouping, DISTINCT
// and the DISTINCT aggregates tell values apart. A variable stands for the
// node, relationship or path the row binds under its name unless the row
// also holds a value of that name (WITH a.x AS a): a projection that passes
// a bound variable on under its own name writes no value for it, so the
// binding goes on standing for the variable through any number of WITHs.
// Anything else keys by value_to_string of its value (Int64 1 and String
// "1" are one).
#pragma once

#include <string>
#include <string_view>

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/expression.h"

namespace tw::cypher {

// Whether the variable `name` stands for a node, relationship or path the
// row binds.
bool stands_for_binding(const ResultRow& row, std::string_view name);

// Appends the key of the binding that `name` stands for, as one part of a
// key of several (key_parts.h): a node or relationship by its index, a path
// by its nodes and the types of its hops. False, appending nothing, when
// the variable stands for no binding.
bool append_binding_key(const ResultRow& row, std::string_view name, std::string& key);

// Appends the key of `value`, the result of `expression` on `row`: the
// binding a bare variable stands for, else the value's text.
void append_identity_key(const Expression& expression, const ResultRow& row, const Value& value,
                         std::string& key);

}  // namespace tw::cypher
