#include "graph/cypher/execute/failure_free.h"

#include <variant>

#include "datatypes/errors.h"
#include "datatypes/overloaded.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/parse/aggregates.h"

namespace tw::cypher {
namespace {

// Whether every part of an expression built of others (arithmetic, CASE,
// lists, indexing, calls) passes `fine`, its conditions `decides`; false
// for the other kinds.
template <class Fine, class Decides>
bool all_parts(const Expression& expression, Fine fine, Decides decides) {
    return std::visit(
        Overloaded{
            [&]<int K>(const expr::Arithmetic<K>& n) { return fine(*n.left) && fine(*n.right); },
            [&](const expr::Negate& n) { return fine(*n.operand); },
            [&](const expr::IndexAccess& n) { return fine(*n.expr) && fine(*n.index); },
            [&](const expr::ListLiteral& n) {
                for (const Expression& item : n.items) {
                    if (!fine(item)) return false;
                }
                return true;
            },
            [&](const expr::FunctionCall& n) {
                for (const Expression& arg : n.args) {
                    if (!fine(arg)) return false;
                }
                return true;
            },
            [&](const expr::Case& n) {
                if (n.operand && !fine(**n.operand)) return false;
                if (n.else_expr && !fine(**n.else_expr)) return false;
                for (const expr::CaseBranch& branch : n.when_clauses) {
                    const auto* test = std::get_if<Box<Predicate>>(&branch.condition);
                    const auto* value = std::get_if<Box<Expression>>(&branch.condition);
                    if (test && !decides(**test)) return false;
                    if (value && !fine(**value)) return false;
                    if (!fine(*branch.result)) return false;
                }
                return true;
            },
            [](const auto&) { return false; },
        },
        expression.node);
}

// The same for a condition: its expressions and the conditions it joins;
// false for EXISTS.
template <class Fine, class Decides>
bool all_parts(const Predicate& predicate, Fine fine, Decides decides) {
    return std::visit(
        Overloaded{
            [&](const pred::Comparison& n) { return fine(n.left) && fine(n.right); },
            [&]<int K>(const pred::Junction<K>& n) {
                return decides(*n.left) && decides(*n.right);
            },
            [&](const pred::Not& n) { return decides(*n.operand); },
            [&]<int K>(const pred::NullTest<K>& n) { return fine(n.operand); },
            [&](const pred::In& n) {
                if (!fine(n.expr)) return false;
                for (const Expression& item : n.list) {
                    if (!fine(item)) return false;
                }
                return true;
            },
            [&]<int K>(const pred::TextTest<K>& n) { return fine(n.expr) && fine(n.pattern); },
            [](const pred::Exists&) { return false; },
        },
        predicate.node);
}

bool reads_no_row(const Predicate& predicate);

// Whether `expression` is worked out from constants alone, so that every
// row gives it the same outcome. A call of such arguments counts (a call
// that fails, fails for its arguments), an aggregate does not: it reads
// the rows of its group.
bool reads_no_row(const Expression& expression) {
    switch (expression.kind()) {
        case ExpressionKind::Literal:
        case ExpressionKind::Parameter:
        case ExpressionKind::Star:
            return true;
        case ExpressionKind::PropertyAccess:
        case ExpressionKind::Variable:
        case ExpressionKind::ListComprehension:
            return false;
        case ExpressionKind::FunctionCall:
            if (is_aggregate_name(expression.get_if<expr::FunctionCall>()->name)) return false;
            break;
        default:
            break;
    }
    return all_parts(
        expression, [](const Expression& e) { return reads_no_row(e); },
        [](const Predicate& p) { return reads_no_row(p); });
}

bool reads_no_row(const Predicate& predicate) {
    return all_parts(
        predicate, [](const Expression& e) { return reads_no_row(e); },
        [](const Predicate& p) { return reads_no_row(p); });
}

// Whether an expression that reads no row gives a value: worked out once,
// on a row of nothing, as every row would.
bool gives_a_value(const CypherExecutor& executor, const Expression& expression) {
    try {
        executor.evaluate(expression, ResultRow());
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

bool cannot_fail(const CypherExecutor& executor, const Expression& expression) {
    if (reads_no_row(expression)) return gives_a_value(executor, expression);
    switch (expression.kind()) {
        case ExpressionKind::PropertyAccess:
        case ExpressionKind::Variable:
            return true;
        case ExpressionKind::Add:
        case ExpressionKind::Subtract:
        case ExpressionKind::Multiply:
        case ExpressionKind::Divide:
        case ExpressionKind::Negate:
        case ExpressionKind::Case:
            return all_parts(
                expression, [&](const Expression& e) { return cannot_fail(executor, e); },
                [&](const Predicate& p) { return cannot_fail(executor, p); });
        default:
            // Calls, lists and indexing may fail on some value of the row.
            return false;
    }
}

bool cannot_fail(const CypherExecutor& executor, const Predicate& predicate) {
    return all_parts(
        predicate, [&](const Expression& e) { return cannot_fail(executor, e); },
        [&](const Predicate& p) { return cannot_fail(executor, p); });
}

}  // namespace tw::cypher
