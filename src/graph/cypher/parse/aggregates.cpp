#include "graph/cypher/parse/aggregates.h"

#include <string_view>

#include "datatypes/overloaded.h"
#include "graph/expr/aggregate_names.h"

namespace tw::cypher {

bool is_aggregate_name(std::string_view name) {
    return find_aggregate_name(name, AggregateLanguage::Cypher) != nullptr;
}

bool contains_aggregate(const Expression& expression) {
    return std::visit(Overloaded{
                          [](const expr::FunctionCall& n) { return is_aggregate_name(n.name); },
                          []<int K>(const expr::Arithmetic<K>& n) {
                              return contains_aggregate(*n.left) || contains_aggregate(*n.right);
                          },
                          [](const expr::IndexAccess& n) {
                              return contains_aggregate(*n.expr) || contains_aggregate(*n.index);
                          },
                          [](const expr::Negate& n) { return contains_aggregate(*n.operand); },
                          [](const expr::Case& n) {
                              for (const expr::CaseBranch& branch : n.when_clauses) {
                                  if (contains_aggregate(*branch.result)) return true;
                              }
                              return n.else_expr && contains_aggregate(**n.else_expr);
                          },
                          [](const expr::ListComprehension& n) {
                              return contains_aggregate(*n.list_expr) ||
                                     (n.map_expr && contains_aggregate(**n.map_expr));
                          },
                          [](const auto&) { return false; },
                      },
                      expression.node);
}

}  // namespace tw::cypher
