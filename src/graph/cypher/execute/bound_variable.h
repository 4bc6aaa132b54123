// What a bare variable stands for when it stands for a binding
// (identity_key.h): which node, relationship or path the row binds under its
// name. A null test and an equality read such a variable by what it stands
// for, as DISTINCT, grouping and count() do, not by the value it shows (a
// node's title, null for a relationship or path): a node whose title is
// null is no null, and two nodes that share a title are two nodes. A
// variable that stands for no binding (a value, a name held null or not
// bound at all) reads as its value, as everywhere else.
#pragma once

#include <optional>
#include <string_view>

#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/parse/expression.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

// At most one of the three is set: none when the variable stands for no
// binding.
struct BoundVariable {
    const NodeIndex* node = nullptr;
    const RowEdge* edge = nullptr;
    const RowPath* path = nullptr;

    explicit operator bool() const noexcept { return node || edge || path; }
};

BoundVariable bound_variable(const ResultRow& row, std::string_view name);

// Whether the binding is there to be counted: a relationship or path always,
// a node while it lives (one a DELETE of the query removed is gone).
bool is_present(const DirGraph& graph, const BoundVariable& bound);

// `IS NULL` of a bare variable that stands for a binding; nullopt when it
// stands for none (its value decides).
std::optional<bool> bound_variable_is_null(const DirGraph& graph, const ResultRow& row,
                                           const expr::Variable& variable);

// `=` of two bare variables when one stands for a binding: two bindings are
// equal when they are the same node, the same relationship or the same walk
// (a path by its nodes and the types of its hops); a binding equals no null,
// as it is not null. nullopt otherwise (the values decide, so a node against
// a value reads as its title).
std::optional<bool> bound_variables_equal(const DirGraph& graph, const ResultRow& row,
                                          const expr::Variable& left, const expr::Variable& right);

// The same for any operand: nullopt unless it is a bare variable. Inline, so
// that tests of anything else pay one look at the operand's kind.
inline std::optional<bool> bound_variable_is_null(const DirGraph& graph, const ResultRow& row,
                                                  const Expression& operand) {
    const auto* variable = operand.get_if<expr::Variable>();
    if (!variable) return std::nullopt;
    return bound_variable_is_null(graph, row, *variable);
}
inline std::optional<bool> bound_variables_equal(const DirGraph& graph, const ResultRow& row,
                                                 const Expression& left, const Expression& right) {
    const auto* left_variable = left.get_if<expr::Variable>();
    const auto* right_variable = right.get_if<expr::Variable>();
    if (!left_variable || !right_variable) return std::nullopt;
    return bound_variables_equal(graph, row, *left_variable, *right_variable);
}

}  // namespace tw::cypher
