/*
 * Refuses, before the query runs, an aggregating RETURN or WITH item that reads a variable outside
 * its aggregate calls without a grouping key fixing it, or that nests one aggregate in another.
 * check_aggregate_grouping visits every clause that has a projection. check_projection builds a
 * GroupingScope from that projection's non-aggregated items and asks it, for each aggregated item,
 * for the first unfixed variable. GroupingScope recurses through expressions and predicates,
 * stopping at aggregate calls and at subexpressions whose debug text matches a grouping key. While
 * inside a list comprehension, it also treats that comprehension's variable as fixed.
 */
#include "graph/cypher/execute/grouping_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/overloaded.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

// The grouping keys of one projection and the names bound inside the item
// being checked (comprehension variables).
class GroupingScope {
  public:
    GroupingScope(const std::vector<ProjectionItem>& items, const std::vector<bool>& aggregated) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (aggregated[i]) continue;
            // Keys are compared by debug text, so a subexpression written the same way as a key
            // counts as that key: a key n.age fixes n.age inside n.age + 1, but it does not fix
            // n.name.
            key_texts_.push_back(debug_text(items[i].expression));
            // A bare variable key fixes every read of that variable, property access on it
            // included.
            if (const auto* variable = items[i].expression.get_if<expr::Variable>()) {
                key_variables_.push_back(variable->name);
            }
        }
    }

    // The first variable `expression` reads outside aggregate calls and
    // grouping key expressions that no key fixes; nullptr when none.
    const std::string* ungrouped(const Expression& expression) {
        // An aggregate call's argument runs once per row and may read anything. Nesting is checked
        // separately in check_projection.
        if (const auto* call = expression.get_if<expr::FunctionCall>()) {
            if (is_aggregate_name(call->name)) return nullptr;
        }
        // Literals read no variable and would yield nullptr through the fallback lambda anyway, so
        // they skip the text comparison.
        if (expression.kind() != ExpressionKind::Literal &&
            std::find(key_texts_.begin(), key_texts_.end(), debug_text(expression)) !=
                key_texts_.end()) {
            return nullptr;
        }
        // Each expression kind searches its children left to right and returns the first unfixed
        // name. Kinds without a lambda of their own fall to the last one and yield nullptr.
        return std::visit(
            Overloaded{
                [&](const expr::PropertyAccess& n) { return unfixed(n.variable); },
                [&](const expr::Variable& n) { return unfixed(n.name); },
                [&](const expr::FunctionCall& n) { return first_of(n.args); },
                [&]<int K>(const expr::Arithmetic<K>& n) { return first_of(*n.left, *n.right); },
                [&](const expr::Negate& n) { return ungrouped(*n.operand); },
                [&](const expr::ListLiteral& n) { return first_of(n.items); },
                [&](const expr::IndexAccess& n) { return first_of(*n.expr, *n.index); },
                [&](const expr::Case& n) -> const std::string* {
                    // A CASE is searched in the order it is written: operand first, then each
                    // branch's condition and result, then the else expression.
                    if (n.operand) {
                        if (const std::string* name = ungrouped(**n.operand)) return name;
                    }
                    for (const expr::CaseBranch& branch : n.when_clauses) {
                        const std::string* name = std::visit(
                            Overloaded{[&](const Box<Predicate>& p) { return ungrouped(*p); },
                                       [&](const Box<Expression>& e) { return ungrouped(*e); }},
                            branch.condition);
                        if (!name) name = ungrouped(*branch.result);
                        if (name) return name;
                    }
                    return n.else_expr ? ungrouped(**n.else_expr) : nullptr;
                },
                [&](const expr::ListComprehension& n) -> const std::string* {
                    // The list expression is checked before the comprehension variable is pushed,
                    // because that variable is not in scope there.
                    if (const std::string* name = ungrouped(*n.list_expr)) return name;
                    // locals_ works as a stack: the variable is fixed only while the filter and
                    // map are checked, and nested comprehensions each push their own variable.
                    locals_.push_back(n.variable);
                    const std::string* name = n.filter ? ungrouped(**n.filter) : nullptr;
                    if (!name && n.map_expr) name = ungrouped(**n.map_expr);
                    locals_.pop_back();
                    return name;
                },
                [](const auto&) -> const std::string* { return nullptr; },
            },
            expression.node);
    }

  private:
    // This mirrors the expression search for the predicates inside CASE conditions and logical
    // operators, returning the first unfixed name found.
    const std::string* ungrouped(const Predicate& predicate) {
        return std::visit(
            Overloaded{
                [&](const pred::Comparison& n) { return first_of(n.left, n.right); },
                [&]<int K>(const pred::Junction<K>& n) -> const std::string* {
                    if (const std::string* name = ungrouped(*n.left)) return name;
                    return ungrouped(*n.right);
                },
                [&](const pred::Not& n) { return ungrouped(*n.operand); },
                [&]<int K>(const pred::NullTest<K>& n) { return ungrouped(n.operand); },
                [&](const pred::In& n) -> const std::string* {
                    if (const std::string* name = ungrouped(n.expr)) return name;
                    return first_of(n.list);
                },
                [&]<int K>(const pred::TextTest<K>& n) { return first_of(n.expr, n.pattern); },
                // Which of a pattern's names the row binds is known only
                // when it runs: an existence test is left as it is.
                [](const pred::Exists&) -> const std::string* { return nullptr; },
            },
            predicate.node);
    }

    const std::string* first_of(const Expression& left, const Expression& right) {
        if (const std::string* name = ungrouped(left)) return name;
        return ungrouped(right);
    }
    const std::string* first_of(const std::vector<Expression>& expressions) {
        for (const Expression& each : expressions) {
            if (const std::string* name = ungrouped(each)) return name;
        }
        return nullptr;
    }
    // A name counts as fixed when a bare variable key or an enclosing comprehension variable has
    // it. The returned pointer points into the expression tree itself.
    const std::string* unfixed(const std::string& name) const {
        const bool fixed =
            std::find(key_variables_.begin(), key_variables_.end(), name) != key_variables_.end() ||
            std::find(locals_.begin(), locals_.end(), name) != locals_.end();
        return fixed ? nullptr : &name;
    }

    std::vector<std::string> key_texts_;
    std::vector<std::string> key_variables_;
    std::vector<std::string> locals_;
};

void check_projection(const std::vector<ProjectionItem>& items) {
    const ProjectionColumns columns = projection_columns(items);
    // Without any aggregate, every row is its own group, so there is nothing to check.
    if (!columns.any_aggregate) return;
    GroupingScope scope(items, columns.aggregated);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!columns.aggregated[i]) continue;
        // Nesting is tested before ungrouped reads, so an item that has both faults reports the
        // nesting.
        if (contains_nested_aggregate(items[i].expression)) {
            fail("Aggregates cannot be nested: an aggregate of '" + columns.names[i] +
                 "' holds another in its argument");
        }
        if (const std::string* name = scope.ungrouped(items[i].expression)) {
            fail("Variable '" + *name + "' is read outside the aggregates of '" + columns.names[i] +
                 "': it must be an aggregate or a grouping key");
        }
    }
}

}  // namespace

void check_aggregate_grouping(const std::vector<Clause>& clauses) {
    for (const Clause& clause : clauses) {
        // Only clauses for which projection_of gives a projection are checked, in clause order.
        if (const std::optional<Projection> projection = projection_of(clause)) {
            check_projection(projection->items);
        }
    }
}

}  // namespace tw::cypher
