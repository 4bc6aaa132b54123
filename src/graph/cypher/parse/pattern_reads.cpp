#include "graph/cypher/parse/pattern_reads.h"

#include "datatypes/overloaded.h"

namespace tw::cypher {
namespace {

void visit_exists(const Predicate& predicate, const ExistsVisitor& visit);

void visit_exists(const Expression& expression, const ExistsVisitor& visit) {
    auto in = [&](const Expression& e) { visit_exists(e, visit); };
    std::visit(Overloaded{
                   [&](const expr::FunctionCall& n) {
                       for (const Expression& arg : n.args) in(arg);
                   },
                   [&]<int K>(const expr::Arithmetic<K>& n) {
                       in(*n.left);
                       in(*n.right);
                   },
                   [&](const expr::Negate& n) { in(*n.operand); },
                   [&](const expr::ListLiteral& n) {
                       for (const Expression& item : n.items) in(item);
                   },
                   [&](const expr::Case& n) {
                       if (n.operand) in(**n.operand);
                       for (const expr::CaseBranch& branch : n.when_clauses) {
                           if (const auto* test = std::get_if<Box<Predicate>>(&branch.condition)) {
                               visit_exists(**test, visit);
                           } else {
                               in(*std::get<Box<Expression>>(branch.condition));
                           }
                           in(*branch.result);
                       }
                       if (n.else_expr) in(**n.else_expr);
                   },
                   [&](const expr::ListComprehension& n) {
                       in(*n.list_expr);
                       if (n.filter) visit_exists(**n.filter, visit);
                       if (n.map_expr) in(**n.map_expr);
                   },
                   [&](const expr::IndexAccess& n) {
                       in(*n.expr);
                       in(*n.index);
                   },
                   // Reads, literals, parameters and the star hold no condition.
                   [](const auto&) {},
               },
               expression.node);
}

void visit_exists(const Predicate& predicate, const ExistsVisitor& visit) {
    auto in = [&](const Expression& e) { visit_exists(e, visit); };
    std::visit(Overloaded{
                   [&](const pred::Comparison& n) {
                       in(n.left);
                       in(n.right);
                   },
                   [&]<int K>(const pred::Junction<K>& n) {
                       visit_exists(*n.left, visit);
                       visit_exists(*n.right, visit);
                   },
                   [&](const pred::Not& n) { visit_exists(*n.operand, visit); },
                   [&]<int K>(const pred::NullTest<K>& n) { in(n.operand); },
                   [&](const pred::In& n) {
                       in(n.expr);
                       for (const Expression& item : n.list) in(item);
                   },
                   [&]<int K>(const pred::TextTest<K>& n) {
                       in(n.expr);
                       in(n.pattern);
                   },
                   [&](const pred::Exists& n) { visit(n, ExistsPlace::Rows); },
               },
               predicate.node);
}

void visit_items(const std::vector<ProjectionItem>& items, const ExistsVisitor& visit) {
    for (const ProjectionItem& item : items) visit_exists(item.expression, visit);
}

void visit_with(const WithClause& with, const ExistsVisitor& visit) {
    visit_items(with.items, visit);
    if (!with.where_clause) return;
    visit_exists(*with.where_clause, [&](const pred::Exists& exists, ExistsPlace) {
        visit(exists, ExistsPlace::Projected);
    });
}

void visit_set_items(const std::vector<SetItem>& items, const ExistsVisitor& visit) {
    for (const SetItem& item : items) {
        if (const auto* property = std::get_if<SetProperty>(&item)) {
            visit_exists(property->expression, visit);
        }
    }
}

void visit_create_pattern(const CreatePattern& pattern, const ExistsVisitor& visit) {
    for (const CreateElement& element : pattern.elements) {
        const PropertyExpressions& properties = std::visit(
            [](const auto& e) -> const PropertyExpressions& { return e.properties; }, element);
        for (const auto& [key, expression] : properties) visit_exists(expression, visit);
    }
}

}  // namespace

void for_each_exists(const Clause& clause, const ExistsVisitor& visit) {
    switch (clause.kind) {
        case ClauseKind::Where:
            visit_exists(clause.as<Predicate>(), visit);
            break;
        case ClauseKind::Return:
            visit_items(clause.as<ReturnClause>().items, visit);
            break;
        case ClauseKind::With:
            visit_with(clause.as<WithClause>(), visit);
            break;
        case ClauseKind::FusedOptionalMatchAggregate:
            visit_with(clause.as<FusedOptionalMatchAggregate>().with_clause, visit);
            break;
        case ClauseKind::OrderBy:
            for (const OrderItem& item : clause.as<std::vector<OrderItem>>()) {
                visit_exists(item.expression, visit);
            }
            break;
        case ClauseKind::Skip:
        case ClauseKind::Limit:
            visit_exists(clause.as<Expression>(), visit);
            break;
        case ClauseKind::Unwind:
            visit_exists(clause.as<UnwindClause>().expression, visit);
            break;
        case ClauseKind::Set:
            visit_set_items(clause.as<std::vector<SetItem>>(), visit);
            break;
        case ClauseKind::Create:
            for (const CreatePattern& pattern : clause.as<std::vector<CreatePattern>>()) {
                visit_create_pattern(pattern, visit);
            }
            break;
        case ClauseKind::Merge: {
            const auto& merge = clause.as<MergeClause>();
            visit_create_pattern(merge.pattern, visit);
            if (merge.on_create) visit_set_items(*merge.on_create, visit);
            if (merge.on_match) visit_set_items(*merge.on_match, visit);
            break;
        }
        default:
            break;
    }
}

bool has_exists(const Clause& clause) {
    bool found = false;
    for_each_exists(clause, [&](const pred::Exists&, ExistsPlace) { found = true; });
    return found;
}

bool reads_patterns(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Where:
        case ClauseKind::Return:
        case ClauseKind::With:
        case ClauseKind::OrderBy:
        case ClauseKind::Skip:
        case ClauseKind::Limit:
        case ClauseKind::Unwind:
            return has_exists(clause);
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
