/*
 * Reports each expression and predicate one clause reads, with the place it reads from. Projected
 * marks only WITH's WHERE, which sees rows after projection. Every other read is against incoming
 * rows. The order follows the clause's written parts.
 */
#include "graph/cypher/parse/clause_reads.h"

namespace tw::cypher {
namespace {

// Only property assignments carry an expression. Other set items report nothing.
void read_set_items(const std::vector<SetItem>& items, const ExpressionRead& on_expression) {
    for (const SetItem& item : items) {
        if (const auto* property = std::get_if<SetProperty>(&item)) {
            on_expression(property->expression, ReadPlace::Rows);
        }
    }
}

// Every create element, node or edge, exposes a property map, and each of its values is read per
// row.
void read_create_pattern(const CreatePattern& pattern, const ExpressionRead& on_expression) {
    for (const CreateElement& element : pattern.elements) {
        const PropertyExpressions& properties = std::visit(
            [](const auto& e) -> const PropertyExpressions& { return e.properties; }, element);
        for (const auto& [key, expression] : properties) on_expression(expression, ReadPlace::Rows);
    }
}

void read_with(const WithClause& with, const ExpressionRead& on_expression,
               const PredicateRead& on_predicate) {
    for (const ProjectionItem& item : with.items) on_expression(item.expression, ReadPlace::Rows);
    // The items read incoming rows. The WHERE reads the projected output, so it is reported as
    // Projected.
    if (with.where_clause) on_predicate(*with.where_clause, ReadPlace::Projected);
}

}  // namespace

void for_each_clause_read(const Clause& clause, const ExpressionRead& on_expression,
                          const PredicateRead& on_predicate) {
    switch (clause.kind) {
        case ClauseKind::Where:
            on_predicate(clause.as<Predicate>(), ReadPlace::Rows);
            break;
        case ClauseKind::Return:
            for (const ProjectionItem& item : clause.as<ReturnClause>().items) {
                on_expression(item.expression, ReadPlace::Rows);
            }
            break;
        case ClauseKind::With:
            read_with(clause.as<WithClause>(), on_expression, on_predicate);
            break;
        // Only the fused clause's WITH part is reported here.
        case ClauseKind::FusedOptionalMatchAggregate:
            read_with(clause.as<FusedOptionalMatchAggregate>().with_clause, on_expression,
                      on_predicate);
            break;
        case ClauseKind::OrderBy:
            for (const OrderItem& item : clause.as<std::vector<OrderItem>>()) {
                on_expression(item.expression, ReadPlace::Rows);
            }
            break;
        case ClauseKind::Skip:
        case ClauseKind::Limit:
            // SKIP and LIMIT take a single expression, reported as a read of rows.
            on_expression(clause.as<Expression>(), ReadPlace::Rows);
            break;
        case ClauseKind::Unwind:
            on_expression(clause.as<UnwindClause>().expression, ReadPlace::Rows);
            break;
        case ClauseKind::Set:
            read_set_items(clause.as<std::vector<SetItem>>(), on_expression);
            break;
        case ClauseKind::Create:
            for (const CreatePattern& pattern : clause.as<std::vector<CreatePattern>>()) {
                read_create_pattern(pattern, on_expression);
            }
            break;
        // Reports the MERGE pattern's property values first, then ON CREATE items, then ON MATCH
        // items.
        case ClauseKind::Merge: {
            const auto& merge = clause.as<MergeClause>();
            read_create_pattern(merge.pattern, on_expression);
            if (merge.on_create) read_set_items(*merge.on_create, on_expression);
            if (merge.on_match) read_set_items(*merge.on_match, on_expression);
            break;
        }
        // Any clause kind not listed above reports nothing.
        default:
            break;
    }
}

}  // namespace tw::cypher
