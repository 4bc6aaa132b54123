#include "graph/cypher/parse/pattern_reads.h"

#include "datatypes/overloaded.h"

namespace tw::cypher {
namespace {

bool has_exists(const Predicate& predicate);

bool has_exists(const Expression& expression) {
    auto in = [](const Expression& e) { return has_exists(e); };
    return std::visit(
        Overloaded{
            [&](const expr::FunctionCall& n) {
                for (const Expression& arg : n.args) {
                    if (in(arg)) return true;
                }
                return false;
            },
            [&]<int K>(const expr::Arithmetic<K>& n) { return in(*n.left) || in(*n.right); },
            [&](const expr::Negate& n) { return in(*n.operand); },
            [&](const expr::ListLiteral& n) {
                for (const Expression& item : n.items) {
                    if (in(item)) return true;
                }
                return false;
            },
            [&](const expr::Case& n) {
                if ((n.operand && in(**n.operand)) || (n.else_expr && in(**n.else_expr))) {
                    return true;
                }
                for (const expr::CaseBranch& branch : n.when_clauses) {
                    const auto* test = std::get_if<Box<Predicate>>(&branch.condition);
                    const auto* value = std::get_if<Box<Expression>>(&branch.condition);
                    if ((test && has_exists(**test)) || (value && in(**value)) ||
                        in(*branch.result)) {
                        return true;
                    }
                }
                return false;
            },
            [&](const expr::ListComprehension& n) {
                return in(*n.list_expr) || (n.filter && has_exists(**n.filter)) ||
                       (n.map_expr && in(**n.map_expr));
            },
            [&](const expr::IndexAccess& n) { return in(*n.expr) || in(*n.index); },
            // Reads, literals, parameters and the star hold no condition.
            [](const auto&) { return false; },
        },
        expression.node);
}

bool has_exists(const Predicate& predicate) {
    auto in = [](const Expression& e) { return has_exists(e); };
    return std::visit(
        Overloaded{
            [&](const pred::Comparison& n) { return in(n.left) || in(n.right); },
            [&]<int K>(const pred::Junction<K>& n) {
                return has_exists(*n.left) || has_exists(*n.right);
            },
            [&](const pred::Not& n) { return has_exists(*n.operand); },
            [&]<int K>(const pred::NullTest<K>& n) { return in(n.operand); },
            [&](const pred::In& n) {
                if (in(n.expr)) return true;
                for (const Expression& item : n.list) {
                    if (in(item)) return true;
                }
                return false;
            },
            [&]<int K>(const pred::TextTest<K>& n) { return in(n.expr) || in(n.pattern); },
            [](const pred::Exists&) { return true; },
        },
        predicate.node);
}

bool any_has_exists(const std::vector<ProjectionItem>& items) {
    for (const ProjectionItem& item : items) {
        if (has_exists(item.expression)) return true;
    }
    return false;
}

}  // namespace

bool reads_patterns(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Where:
            return has_exists(clause.as<Predicate>());
        case ClauseKind::Return:
            return any_has_exists(clause.as<ReturnClause>().items);
        case ClauseKind::With: {
            const auto& with = clause.as<WithClause>();
            return any_has_exists(with.items) ||
                   (with.where_clause && has_exists(*with.where_clause));
        }
        case ClauseKind::OrderBy:
            for (const OrderItem& item : clause.as<std::vector<OrderItem>>()) {
                if (has_exists(item.expression)) return true;
            }
            return false;
        case ClauseKind::Skip:
        case ClauseKind::Limit:
            return has_exists(clause.as<Expression>());
        case ClauseKind::Unwind:
            return has_exists(clause.as<UnwindClause>().expression);
        default:
            return true;
    }
}

bool any_reads_patterns(std::span<const Clause> clauses) {
    for (const Clause& clause : clauses) {
        if (reads_patterns(clause)) return true;
    }
    return false;
}

}  // namespace tw::cypher
