/*
 * Rewrites ORDER BY keys so that any part equal to a projection item reads that item's column, and
 * rejects keys that still hold an aggregate. ProjectedColumns maps each item's comparable_text to
 * its column name, then walks a key's tree from the top down. It replaces the first matching
 * subtree with a variable read and otherwise descends into that subtree's parts.
 * sort_by_projected_columns has to run before check_order_by_aggregates, since only a rewritten
 * key has lost an aggregate that an item computed.
 */
#include "graph/cypher/execute/order_by_columns.h"

#include <optional>
#include <string>
#include <utility>

#include "datatypes/hash_map.h"
#include "datatypes/overloaded.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

// Whether an expression reads the same before and after its projection.
bool reads_alike_anywhere(const Expression& expression) {
    // These kinds evaluate alike before and after the projection, so they are neither entered as
    // column texts nor replaced, and they hold no parts to rewrite.
    const ExpressionKind kind = expression.kind();
    return kind == ExpressionKind::Variable || kind == ExpressionKind::Literal ||
           kind == ExpressionKind::Parameter || kind == ExpressionKind::Star;
}

// The columns of a projection by the comparable text of their items'
// expressions; a column name two items share is left out, since the row
// holds only one value under it.
class ProjectedColumns {
  public:
    explicit ProjectedColumns(const std::vector<ProjectionItem>& items) {
        TextMap<size_t> uses;
        // A first pass counts each column name. With RETURN count(a) AS c, sum(b) AS c, c has two
        // uses, so neither expression maps to it, and a key count(a) keeps its aggregate and fails
        // the later check.
        for (const ProjectionItem& item : items) ++uses[column_name(item)];
        for (const ProjectionItem& item : items) {
            std::string column = column_name(item);
            if (reads_alike_anywhere(item.expression) || uses[column] > 1) continue;
            // try_emplace keeps the first column for a text: with RETURN a.x AS p, a.x AS q, a key
            // a.x reads p.
            by_text_.try_emplace(comparable_text(item.expression), std::move(column));
        }
    }

    void rewrite(Expression& expression) const {
        // The whole expression is matched before its parts. With RETURN count(n) AS c, the key
        // count(n) + 1 does not match as a whole, so the Arithmetic branch rewrites its left side
        // and the key becomes c + 1.
        if (!reads_alike_anywhere(expression)) {
            if (auto it = by_text_.find(comparable_text(expression)); it != by_text_.end()) {
                expression = Expression(expr::Variable{it->second});
                return;
            }
        }
        // Only the kinds listed here are descended into; any other kind is left as it is, together
        // with its parts.
        std::visit(Overloaded{
                       [&](expr::FunctionCall& n) { rewrite(n.args); },
                       [&]<int K>(expr::Arithmetic<K>& n) {
                           rewrite(*n.left);
                           rewrite(*n.right);
                       },
                       [&](expr::Negate& n) { rewrite(*n.operand); },
                       [&](expr::ListLiteral& n) { rewrite(n.items); },
                       [&](expr::Case& n) {
                           if (n.operand) rewrite(**n.operand);
                           for (expr::CaseBranch& branch : n.when_clauses) {
                               std::visit([&](auto& part) { rewrite(*part); }, branch.condition);
                               rewrite(*branch.result);
                           }
                           if (n.else_expr) rewrite(**n.else_expr);
                       },
                       [&](expr::ListComprehension& n) { rewrite(*n.list_expr); },
                       [&](expr::IndexAccess& n) {
                           rewrite(*n.expr);
                           rewrite(*n.index);
                       },
                       [](auto&) {},
                   },
                   expression.node);
    }

  private:
    void rewrite(std::vector<Expression>& expressions) const {
        for (Expression& each : expressions) rewrite(each);
    }
    // Predicates come from CASE conditions; each branch rewrites only the predicate's expression
    // operands, and Exists is left untouched.
    void rewrite(Predicate& predicate) const {
        std::visit(Overloaded{
                       [&](pred::Comparison& n) {
                           rewrite(n.left);
                           rewrite(n.right);
                       },
                       [&]<int K>(pred::Junction<K>& n) {
                           rewrite(*n.left);
                           rewrite(*n.right);
                       },
                       [&](pred::Not& n) { rewrite(*n.operand); },
                       [&]<int K>(pred::NullTest<K>& n) { rewrite(n.operand); },
                       [&](pred::In& n) {
                           rewrite(n.expr);
                           rewrite(n.list);
                       },
                       [&]<int K>(pred::TextTest<K>& n) {
                           rewrite(n.expr);
                           rewrite(n.pattern);
                       },
                       [](pred::Exists&) {},
                   },
                   predicate.node);
    }

    // Column name by item expression text.
    TextMap<std::string> by_text_;
};

}  // namespace

void sort_by_projected_columns(std::vector<Clause>& clauses) {
    for (size_t i = 0; i < clauses.size(); ++i) {
        if (clauses[i].kind == ClauseKind::Union) {
            sort_by_projected_columns(clauses[i].as<UnionClause>().query->clauses);
            continue;
        }
        // Only an ORDER BY that directly follows a clause giving a projection is rewritten. A
        // UNION clause is handled by recursing into its query, and the loop then goes on past it.
        if (i == 0 || clauses[i].kind != ClauseKind::OrderBy) continue;
        const std::optional<Projection> projection = projection_of(clauses[i - 1]);
        if (!projection) continue;
        const ProjectedColumns columns(projection->items);
        for (OrderItem& item : clauses[i].as<std::vector<OrderItem>>()) {
            columns.rewrite(item.expression);
        }
    }
}

// Looks only at ORDER BY clauses in this list itself; a UNION clause is passed over here.
void check_order_by_aggregates(const std::vector<Clause>& clauses) {
    for (const Clause& clause : clauses) {
        if (clause.kind != ClauseKind::OrderBy) continue;
        for (const OrderItem& item : clause.as<std::vector<OrderItem>>()) {
            if (contains_aggregate(item.expression)) {
                fail("ORDER BY cannot compute the aggregate in '" +
                     format_expression(item.expression) +
                     "': sort by an item of the RETURN or WITH before it, by its alias or its "
                     "expression written the same way");
            }
        }
    }
}

}  // namespace tw::cypher
