// The expressions and conditions a clause evaluates, and the ones inside
// each: what every check of a query's reads walks.
#pragma once

#include <cstdint>
#include <functional>
#include <variant>

#include "datatypes/overloaded.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Which rows a read of a clause reads: those that come into the clause, or,
// in a WITH's own WHERE, those its projection made.
enum class ReadPlace : uint8_t { Rows, Projected };

using ExpressionRead = std::function<void(const Expression&, ReadPlace)>;
using PredicateRead = std::function<void(const Predicate&, ReadPlace)>;

// Calls on_expression for each expression and on_predicate for each
// condition that the clause itself holds, in the order written: items,
// keys, counts, values written and conditions. A MATCH's patterns hold
// none.
void for_each_clause_read(const Clause& clause, const ExpressionRead& on_expression,
                          const PredicateRead& on_predicate);

// Calls on_expression(part) and on_predicate(part) for each expression and
// condition directly inside `expression` (or `predicate`), in the order
// written. An EXISTS holds none: its patterns are matched, not evaluated.
template <typename OnExpression, typename OnPredicate>
void for_each_part(const Expression& expression, OnExpression&& on_expression,
                   OnPredicate&& on_predicate) {
    std::visit(Overloaded{
                   [&](const expr::FunctionCall& n) {
                       for (const Expression& arg : n.args) on_expression(arg);
                   },
                   [&]<int K>(const expr::Arithmetic<K>& n) {
                       on_expression(*n.left);
                       on_expression(*n.right);
                   },
                   [&](const expr::Negate& n) { on_expression(*n.operand); },
                   [&](const expr::ListLiteral& n) {
                       for (const Expression& item : n.items) on_expression(item);
                   },
                   [&](const expr::Case& n) {
                       if (n.operand) on_expression(**n.operand);
                       for (const expr::CaseBranch& branch : n.when_clauses) {
                           if (const auto* test = std::get_if<Box<Predicate>>(&branch.condition)) {
                               on_predicate(**test);
                           } else {
                               on_expression(*std::get<Box<Expression>>(branch.condition));
                           }
                           on_expression(*branch.result);
                       }
                       if (n.else_expr) on_expression(**n.else_expr);
                   },
                   [&](const expr::ListComprehension& n) {
                       on_expression(*n.list_expr);
                       if (n.filter) on_predicate(**n.filter);
                       if (n.map_expr) on_expression(**n.map_expr);
                   },
                   [&](const expr::IndexAccess& n) {
                       on_expression(*n.expr);
                       on_expression(*n.index);
                   },
                   // Reads, literals, parameters and the star hold no part.
                   [](const auto&) {},
               },
               expression.node);
}

template <typename OnExpression, typename OnPredicate>
void for_each_part(const Predicate& predicate, OnExpression&& on_expression,
                   OnPredicate&& on_predicate) {
    std::visit(Overloaded{
                   [&](const pred::Comparison& n) {
                       on_expression(n.left);
                       on_expression(n.right);
                   },
                   [&]<int K>(const pred::Junction<K>& n) {
                       on_predicate(*n.left);
                       on_predicate(*n.right);
                   },
                   [&](const pred::Not& n) { on_predicate(*n.operand); },
                   [&]<int K>(const pred::NullTest<K>& n) { on_expression(n.operand); },
                   [&](const pred::In& n) {
                       on_expression(n.expr);
                       for (const Expression& item : n.list) on_expression(item);
                   },
                   [&]<int K>(const pred::TextTest<K>& n) {
                       on_expression(n.expr);
                       on_expression(n.pattern);
                   },
                   // Its patterns are matched, not evaluated.
                   [](const pred::Exists&) {},
               },
               predicate.node);
}

}  // namespace tw::cypher
