#include "graph/cypher/execute/shortcut_rules.h"

#include <array>

namespace tw::cypher {
namespace {

// One of the two answers is set: a rule answers either the whole query or
// the clauses from one on.
struct ShortcutRule {
    std::string_view name;
    QueryShortcut answer_query;
    ClauseShortcut answer_clauses;
};

// Tried in this order; the first whose shape fits answers. The aggregating
// scan goes before the typed node scan, which would otherwise take its
// MATCH and build the rows the aggregate does without; the top rows go
// before it too, since they keep only what a LIMIT wants of the same MATCH.
constexpr std::array<ShortcutRule, 9> kRules = {{
    // MATCH (n:T) [WHERE] RETURN of n's fields: read into the result's columns.
    {"direct_result", run_direct_result, nullptr},
    // MATCH (n) and a RETURN or WITH that aggregates, from the start: no row per node.
    {"node_scan_aggregate", nullptr, run_node_scan_aggregate},
    // MATCH (n:T) [WHERE] RETURN|WITH ORDER BY [SKIP] LIMIT: rows for the kept nodes only.
    {"top_rows", nullptr, run_top_rows},
    // MATCH (n:T) [WHERE] first: the WHERE run column-wise, counted or bound.
    {"typed_node_scan", nullptr, run_typed_node_scan},
    // MATCH <pattern> RETURN keys and counts first: grouped as the matches come.
    {"grouped_count", nullptr, run_grouped_count},
    // MATCH <pattern> RETURN counts: matches counted, not made into rows.
    {"pattern_count", nullptr, run_pattern_count},
    // MATCH shortestPath ... WHERE: the ends looked up by the WHERE's id or index equalities.
    {"shortest_path_where", nullptr, run_shortest_path_where},
    // MATCH ... WHERE: the WHERE's leading one-node tests run on the candidates.
    {"early_where", nullptr, run_early_where},
    // The planner's fused OPTIONAL MATCH and counting WITH: matches counted per row.
    {"fused_optional_count", nullptr, run_fused_optional_count},
}};

void record_taken(const CypherExecutor& executor, const ShortcutRule& rule) {
    if (std::vector<std::string_view>* taken = executor.options().shortcuts_taken) {
        taken->push_back(rule.name);
    }
}

}  // namespace

std::optional<QueryResult> run_query_shortcut(const CypherExecutor& executor,
                                              const std::vector<Clause>& clauses) {
    if (!executor.options().shortcuts) return std::nullopt;
    for (const ShortcutRule& rule : kRules) {
        if (!rule.answer_query) continue;
        if (auto result = rule.answer_query(executor, clauses)) {
            record_taken(executor, rule);
            return result;
        }
    }
    return std::nullopt;
}

size_t run_clause_shortcut(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows) {
    if (!executor.options().shortcuts) return 0;
    for (const ShortcutRule& rule : kRules) {
        if (!rule.answer_clauses) continue;
        if (const size_t used = rule.answer_clauses(executor, clauses, at, rows)) {
            record_taken(executor, rule);
            return used;
        }
    }
    return 0;
}

}  // namespace tw::cypher
