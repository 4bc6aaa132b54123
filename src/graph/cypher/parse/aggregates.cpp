/*
 * Finds aggregate calls in query expressions and predicates. A single walker per tree kind applies
 * a test to each aggregate call it reaches and stops at the first true. The test decides what
 * counts: any call, a call holding another aggregate, or a visitor that always returns false so
 * the walk reaches every call.
 */
#include "graph/cypher/parse/aggregates.h"

#include <functional>
#include <string_view>
#include <vector>

#include "datatypes/overloaded.h"
#include "graph/expr/aggregate_names.h"

namespace tw::cypher {
namespace {

using CallTest = std::function<bool(const expr::FunctionCall& aggregate)>;

// The expression and predicate walkers call each other, because a CASE condition may be either
// kind. Both therefore need to be declared up front.
bool any_aggregate_call(const Expression& expression, const CallTest& test);
bool any_aggregate_call(const Predicate& predicate, const CallTest& test);

bool any_aggregate_call(const std::vector<Expression>& expressions, const CallTest& test) {
    for (const Expression& each : expressions) {
        if (any_aggregate_call(each, test)) return true;
    }
    return false;
}

// Whether `test` holds for an aggregate call of the expression, found where
// contains_aggregate looks; the arguments of an aggregate call are left to
// the test.
bool any_aggregate_call(const Expression& expression, const CallTest& test) {
    auto any = [&test](const auto& part) { return any_aggregate_call(part, test); };
    return std::visit(
        Overloaded{
            [&](const expr::FunctionCall& n) {
                // An aggregate call goes to the test and its arguments are not searched. Any other
                // function is searched through its arguments.
                return is_aggregate_name(n.name) ? test(n) : any(n.args);
            },
            [&]<int K>(const expr::Arithmetic<K>& n) { return any(*n.left) || any(*n.right); },
            [&](const expr::IndexAccess& n) { return any(*n.expr) || any(*n.index); },
            [&](const expr::Negate& n) { return any(*n.operand); },
            [&](const expr::ListLiteral& n) { return any(n.items); },
            [&](const expr::Case& n) {
                // The CASE operand is checked first, then each branch's condition and result in
                // order, then the ELSE.
                if (n.operand && any(**n.operand)) return true;
                for (const expr::CaseBranch& branch : n.when_clauses) {
                    const bool in_condition = std::visit(
                        [&](const auto& condition) { return any(*condition); }, branch.condition);
                    if (in_condition || any(*branch.result)) return true;
                }
                return n.else_expr && any(**n.else_expr);
            },
            [&](const expr::ListComprehension& n) {
                // Only the list and the mapping are searched. The filter is skipped, since it
                // decides per element.
                return any(*n.list_expr) || (n.map_expr && any(**n.map_expr));
            },
            [](const auto&) { return false; },
        },
        expression.node);
}

bool any_aggregate_call(const Predicate& predicate, const CallTest& test) {
    auto any = [&test](const auto& part) { return any_aggregate_call(part, test); };
    return std::visit(
        Overloaded{
            [&](const pred::Comparison& n) { return any(n.left) || any(n.right); },
            [&]<int K>(const pred::Junction<K>& n) { return any(*n.left) || any(*n.right); },
            [&](const pred::Not& n) { return any(*n.operand); },
            [&]<int K>(const pred::NullTest<K>& n) { return any(n.operand); },
            [&](const pred::In& n) { return any(n.expr) || any(n.list); },
            [&]<int K>(const pred::TextTest<K>& n) { return any(n.expr) || any(n.pattern); },
            [](const pred::Exists&) { return false; },
        },
        predicate.node);
}

// Makes the first aggregate found count.
bool always(const expr::FunctionCall&) {
    return true;
}

// Searches an aggregate's own arguments. For count(sum(x)), the walk stops at count, passes it
// here, and finds sum.
bool holds_aggregate(const expr::FunctionCall& aggregate) {
    return any_aggregate_call(aggregate.args, always);
}

}  // namespace

bool is_aggregate_name(std::string_view name) {
    return find_aggregate_name(name, AggregateLanguage::Cypher) != nullptr;
}

bool contains_aggregate(const Expression& expression) {
    return any_aggregate_call(expression, always);
}

bool contains_aggregate(const Predicate& predicate) {
    return any_aggregate_call(predicate, always);
}

bool contains_nested_aggregate(const Expression& expression) {
    return any_aggregate_call(expression, holds_aggregate);
}

void for_each_aggregate_call(const Expression& expression,
                             const std::function<void(const expr::FunctionCall&)>& visit) {
    // Returning false never stops the walk, so every aggregate call is visited, left before right.
    any_aggregate_call(expression, [&visit](const expr::FunctionCall& call) {
        visit(call);
        return false;
    });
}

}  // namespace tw::cypher
