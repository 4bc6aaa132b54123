/*
 * Renders the plan text for EXPLAIN. format_query_plan writes a heading and then, for each
 * top-level clause, a numbered line built by append_step, which maps the clause kind to an
 * operator label. MATCH and OPTIONAL MATCH labels list the node types gathered by
 * match_node_types. RETURN and WITH list their items through plan_expression_text, which spells
 * common expression shapes briefly and falls back to the structured debug text. A final line
 * counts the fused OPTIONAL MATCH aggregates in the query and in every UNION branch, and it
 * appears only when there is at least one.
 */
#include "graph/cypher/plan/query_plan_text.h"

#include <charconv>

#include "datatypes/value_ops.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

// Separators go only between parts, so an empty vector adds nothing and a single part adds no
// separator.
void append_joined(std::string& out, const std::vector<std::string>& parts, const char* separator) {
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
}

// For types Person and City this yields `NodeScan (MATCH) :Person, :City`; with no typed node,
// only the label is written.
void append_scan(std::string& out, const char* step, const MatchClause& match) {
    out += step;
    const std::vector<std::string> types = match_node_types(match);
    if (types.empty()) return;
    out += " :";
    append_joined(out, types, ", :");
}

void append_step(std::string& out, const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Match: {
            const auto& match = clause.as<MatchClause>();
            // A single shortestPath assignment turns the whole MATCH into a ShortestPathScan, and
            // its node types are then not listed.
            for (const PathAssignment& assignment : match.path_assignments) {
                if (assignment.is_shortest_path) {
                    out += "ShortestPathScan (MATCH shortestPath)";
                    return;
                }
            }
            append_scan(out, "NodeScan (MATCH)", match);
            return;
        }
        case ClauseKind::OptionalMatch:
            append_scan(out, "OptionalExpand (OPTIONAL MATCH)", clause.as<MatchClause>());
            return;
        case ClauseKind::Where:
            out += "Filter (WHERE)";
            return;
        case ClauseKind::Return: {
            std::vector<std::string> texts;
            for (const ProjectionItem& item : clause.as<ReturnClause>().items) {
                // An alias wins over the expression text, so `RETURN n.name AS who` shows `who`.
                texts.push_back(item.alias ? *item.alias : plan_expression_text(item.expression));
            }
            out += "Projection (RETURN) [";
            append_joined(out, texts, ", ");
            out += ']';
            return;
        }
        case ClauseKind::With: {
            std::vector<std::string> group;
            std::vector<std::string> aggregates;
            for (const ProjectionItem& item : clause.as<WithClause>().items) {
                // Grouping items are shown by their expression even when aliased, and aggregates
                // by their alias when they have one: `WITH n.city AS c, count(*) AS k` gives
                // `group=[n.city] aggs=[k]`.
                if (!contains_aggregate(item.expression)) {
                    group.push_back(plan_expression_text(item.expression));
                } else {
                    aggregates.push_back(item.alias ? *item.alias
                                                    : plan_expression_text(item.expression));
                }
            }
            // Without aggregates, the step names no items at all.
            if (aggregates.empty()) {
                out += "Projection (WITH)";
                return;
            }
            out += "Aggregate (WITH) group=[";
            append_joined(out, group, ", ");
            out += "] aggs=[";
            append_joined(out, aggregates, ", ");
            out += ']';
            return;
        }
        case ClauseKind::OrderBy:
            out += "Sort (ORDER BY)";
            return;
        case ClauseKind::Skip:
            out += "Skip (SKIP)";
            return;
        case ClauseKind::Limit:
            out += "Limit (LIMIT)";
            return;
        case ClauseKind::Unwind:
            out += "Unwind (UNWIND)";
            return;
        case ClauseKind::Union:
            out += "Union (UNION)";
            return;
        case ClauseKind::Create:
            out += "Create (CREATE)";
            return;
        case ClauseKind::Set:
            out += "Mutate (SET)";
            return;
        case ClauseKind::Delete:
            out += clause.as<DeleteClause>().detach ? "DetachDelete (DETACH DELETE)"
                                                    : "Delete (DELETE)";
            return;
        case ClauseKind::Remove:
            out += "Remove (REMOVE)";
            return;
        case ClauseKind::Merge:
            out += "Merge (MERGE)";
            return;
        case ClauseKind::FusedOptionalMatchAggregate:
            out += "FusedOptionalMatchAggregate (optimized OPTIONAL MATCH + count)";
            return;
    }
}

// The fused clauses of every branch: the branches after a UNION get no
// steps of their own, but their fused counts run all the same.
size_t fused_clause_count(const CypherQuery& query) {
    size_t fused = 0;
    for (const Clause& clause : query.clauses) {
        if (clause.kind == ClauseKind::FusedOptionalMatchAggregate) ++fused;
        // The count recurses into the query held by the UNION clause, and on into any UNION inside
        // that one.
        if (clause.kind == ClauseKind::Union) {
            fused += fused_clause_count(*clause.as<UnionClause>().query);
        }
    }
    return fused;
}

}  // namespace

std::string plan_expression_text(const Expression& expression) {
    switch (expression.kind()) {
        case ExpressionKind::PropertyAccess: {
            const auto& access = *expression.get_if<expr::PropertyAccess>();
            return access.variable + "." + access.property;
        }
        case ExpressionKind::Variable:
            return expression.get_if<expr::Variable>()->name;
        case ExpressionKind::Literal:
            return tw::debug_text(expression.get_if<expr::Literal>()->value);
        case ExpressionKind::FunctionCall: {
            const auto& call = *expression.get_if<expr::FunctionCall>();
            std::string out = call.name + "(";
            // DISTINCT comes before the first argument, giving `count(DISTINCT n.x)`; each
            // argument recurses through this same function.
            if (call.distinct) out += "DISTINCT ";
            for (size_t i = 0; i < call.args.size(); ++i) {
                if (i) out += ", ";
                out += plan_expression_text(call.args[i]);
            }
            out += ')';
            return out;
        }
        case ExpressionKind::Star:
            return "*";
        default:
            // Other kinds fall back to the verbose structured form written by the debug_text of
            // tree_debug_text.
            return debug_text(expression);
    }
}

std::vector<std::string> match_node_types(const MatchClause& match) {
    std::vector<std::string> types;
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            const auto* node = std::get_if<NodePattern>(&element);
            // Edges, and nodes without a type, contribute nothing.
            if (node && node->node_type) types.push_back(*node->node_type);
        }
    }
    return types;
}

std::string format_query_plan(const CypherQuery& query) {
    std::string out = "Query Plan:";
    for (size_t i = 0; i < query.clauses.size(); ++i) {
        // 24 characters hold any size_t in decimal; to_chars writes no terminator, so its returned
        // end pointer bounds the append.
        char number[24];
        out += "\n  ";
        // Steps are numbered from 1, not from the clause index.
        out.append(number, std::to_chars(number, number + sizeof number, i + 1).ptr);
        out += ". ";
        append_step(out, query.clauses[i]);
    }
    // The optimizations line is written only when the count is nonzero.
    if (const size_t fused = fused_clause_count(query)) {
        out += "\nOptimizations: optional_match_fusion=" + std::to_string(fused);
    }
    return out;
}

}  // namespace tw::cypher
