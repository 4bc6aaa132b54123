#include "graph/cypher/execute/failure_free.h"

#include "datatypes/errors.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/clause_reads.h"

namespace tw::cypher {
namespace {

// Whether every expression directly inside `node` passes `fine` and every
// condition `decides`; asked only of the kinds built of others.
template <class Node, class Fine, class Decides>
bool all_parts(const Node& node, Fine fine, Decides decides) {
    bool all = true;
    for_each_part(
        node, [&](const Expression& part) { all = all && fine(part); },
        [&](const Predicate& part) { all = all && decides(part); });
    return all;
}

// The same for a condition; an EXISTS matches patterns against the row,
// which may fail however its parts read.
template <class Fine, class Decides>
bool all_parts_of_condition(const Predicate& predicate, Fine fine, Decides decides) {
    return !predicate.get_if<pred::Exists>() && all_parts(predicate, fine, decides);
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
    return all_parts_of_condition(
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
    return all_parts_of_condition(
        predicate, [&](const Expression& e) { return cannot_fail(executor, e); },
        [&](const Predicate& p) { return cannot_fail(executor, p); });
}

}  // namespace tw::cypher
