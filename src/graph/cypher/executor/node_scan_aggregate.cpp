// MATCH of one node pattern followed by a RETURN or WITH that aggregates, at
// the start of a query: the matched nodes go to the grouped projection one at
// a time through one reused row, so no row is built per node. The nodes and
// their order are the matcher's own; any other shape runs clause by clause.
#include "datatypes/ascii_case.h"
#include "graph/cypher/aggregates.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/grouped_projection.h"
#include "graph/cypher/pattern_matcher.h"

namespace tw::cypher {
namespace {

// The one node pattern of a MATCH like "MATCH (n:Type {...})", else nullptr.
const NodePattern* single_node_pattern(const Clause& clause) {
    if (clause.kind != ClauseKind::Match) return nullptr;
    const auto& match = clause.as<MatchClause>();
    if (match.patterns.size() != 1 || !match.path_assignments.empty() ||
        match.patterns[0].elements.size() != 1) {
        return nullptr;
    }
    const auto* node = std::get_if<NodePattern>(&match.patterns[0].elements[0]);
    return node && node->variable ? node : nullptr;
}

bool is_start(const ResultSet& input) {
    if (input.rows.size() != 1) return false;
    const ResultRow& row = input.rows[0];
    return row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() &&
           row.values.empty();
}

}  // namespace

std::optional<ResultSet> run_node_scan_aggregate(const CypherExecutor& executor,
                                                 const Clause& match, const Clause& projection,
                                                 const ResultSet& input) {
    const NodePattern* node = single_node_pattern(match);
    if (!node || !is_start(input)) return std::nullopt;
    if (projection.kind != ClauseKind::Return && projection.kind != ClauseKind::With) {
        return std::nullopt;
    }
    const bool is_return = projection.kind == ClauseKind::Return;
    const auto& items =
        is_return ? projection.as<ReturnClause>().items : projection.as<WithClause>().items;
    const bool distinct =
        is_return ? projection.as<ReturnClause>().distinct : projection.as<WithClause>().distinct;
    std::vector<std::string> columns;
    std::vector<bool> aggregated;
    bool any_aggregate = false;
    for (const ProjectionItem& item : items) {
        columns.push_back(column_name(item));
        aggregated.push_back(contains_aggregate(item.expression));
        any_aggregate = any_aggregate || aggregated.back();
    }
    if (!any_aggregate) return std::nullopt;
    GroupedProjection grouped(executor, items, std::move(columns), std::move(aggregated));
    if (!grouped.takes_passing_rows()) return std::nullopt;

    PatternMatchOptions options;
    options.params = &executor.params();
    const std::vector<NodeIndex> nodes =
        PatternMatcher::find_node_candidates(executor.graph(), *node, options);
    ResultRow row;
    for (NodeIndex n : nodes) {
        row.node_bindings.set(*node->variable, n);
        grouped.add(row);
    }
    // Aggregates alone give their row over no nodes too.
    ResultSet out = grouped.finish(distinct, true);
    if (!is_return && projection.as<WithClause>().where_clause) {
        out = filter_rows(executor, *projection.as<WithClause>().where_clause, std::move(out));
    }
    return out;
}

}  // namespace tw::cypher
