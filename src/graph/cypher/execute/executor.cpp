#include "graph/cypher/execute/executor.h"

#include <algorithm>
#include <span>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/cypher/execute/bound_variable_kinds.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/grouping_check.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/execute/order_by_columns.h"
#include "graph/cypher/execute/shortcut_rules.h"
#include "graph/cypher/parse/pattern_reads.h"

namespace tw::cypher {

void fail(const std::string& message) {
    throw runtime_error(message);
}

namespace {

[[noreturn]] void fail_missing_parameter(const std::string& name) {
    fail("Missing parameter: $" + name);
}

}  // namespace

const Value& CypherExecutor::param(const std::string& name) const {
    const auto found = params_.find(name);
    if (found == params_.end()) fail_missing_parameter(name);
    return found->second;
}

void require_parameters(const std::vector<std::string>& names, const TextMap<Value>& params) {
    for (const std::string& name : names) {
        if (!params.contains(name)) fail_missing_parameter(name);
    }
}

QueryResult CypherExecutor::execute(const CypherQuery& query) const {
    check_aggregate_grouping(query.clauses);
    check_order_by_aggregates(query.clauses);
    if (auto direct = run_query_shortcut(*this, query.clauses)) return std::move(*direct);
    return finalize_result(graph_, run_clauses(query.clauses));
}

ResultSet CypherExecutor::run_clauses(const std::vector<Clause>& clauses) const {
    // Only the first clause starts from one empty row: after it, an empty
    // row set means nothing matched and stays empty.
    ResultSet rows;
    rows.rows.emplace_back();
    for (size_t i = 0; i < clauses.size();) i = run_reading_clauses(*this, clauses, i, rows);
    return rows;
}

size_t run_reading_clauses(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows) {
    check_bound_variable_kinds(clauses[at], rows);
    if (const size_t ran = run_clause_shortcut(executor, clauses, at, rows)) return at + ran;
    const Clause& clause = clauses[at];
    if (executor.options().row_chains) {
        // An OPTIONAL MATCH first runs as MATCH (below).
        const bool plain_match = clause.kind == ClauseKind::Match ||
                                 (at == 0 && clause.kind == ClauseKind::OptionalMatch);
        if (plain_match && matches_without_shortest_path(clause.as<MatchClause>())) {
            // Each row goes on as it is made toward a LIMIT, or through the
            // WHERE after it and WITHs into an aggregate or a sort cut by a
            // LIMIT: the rows a WHERE drops, the aggregate counts or the
            // LIMIT would cut are never held.
            return run_match_onward(executor, clauses, at, nullptr, nullptr, rows);
        }
        // The same toward a LIMIT from the other clauses that make their
        // rows of each row: the rows it would cut are not made.
        if (const size_t next = run_rows_onward(executor, clauses, at, rows)) return next;
    }
    if (at == 0 && clause.kind == ClauseKind::OptionalMatch) {
        // Nothing to keep when nothing comes in: it matches like MATCH.
        rows = run_match(executor, clause, std::move(rows));
    } else if (clause.kind == ClauseKind::OptionalMatch) {
        const bool read_later =
            any_reads_patterns(std::span<const Clause>(clauses).subspan(at + 1));
        rows = optional_match(executor, clause.as<MatchClause>(), std::move(rows), read_later);
    } else if (clause.kind == ClauseKind::OrderBy) {
        // Only what a LIMIT after it keeps needs sorting.
        rows = order_rows(executor, clause, std::move(rows),
                          rows_wanted_after(executor, clauses, at + 1));
    } else {
        rows = executor.execute_clause(clause, std::move(rows));
    }
    return at + 1;
}

ResultSet CypherExecutor::execute_clause(const Clause& clause, ResultSet input) const {
    return clause_runner(clause.kind)(*this, clause, std::move(input));
}

Value node_title_value(const DirGraph& graph, NodeIndex node) {
    return graph.is_live(node) ? graph.node_title(node) : Value::null();
}

Value resolve_node_property(const DirGraph& graph, NodeIndex node, std::string_view name) {
    return NodeFieldReader(graph, name).read(node);
}

Value column_value(const DirGraph& graph, const ResultRow& row, const std::string& column) {
    if (const Value* value = row.values.find(column)) return *value;
    if (const NodeIndex* node = row.node_bindings.find(column))
        return node_title_value(graph, *node);
    return Value::null();
}

QueryResult finalize_result(const DirGraph& graph, ResultSet result) {
    QueryResult out;
    if (!result.columns.empty()) {
        out.start_columns(std::move(result.columns), result.rows.size());
        for_each_index_counted(result.rows.size(), [&](uint64_t r) {
            for (size_t c = 0; c < out.columns.size(); ++c) {
                out.cells[c].push_back(column_value(graph, result.rows[r], out.columns[c]));
            }
            return true;
        });
        return out;
    }
    if (result.rows.empty()) return out;
    const ResultRow& first = result.rows.front();
    std::vector<std::string> columns;
    for (const auto& entry : first.node_bindings) columns.push_back(entry.first);
    for (const auto& entry : first.edge_bindings) columns.push_back(entry.first);
    for (const auto& entry : first.values) columns.push_back(entry.first);
    std::sort(columns.begin(), columns.end());
    // A query of one empty row (nothing bound) shows nothing.
    if (columns.empty()) return out;
    out.start_columns(std::move(columns), result.rows.size());
    for_each_index_counted(result.rows.size(), [&](uint64_t r) {
        for (size_t c = 0; c < out.columns.size(); ++c) {
            out.cells[c].push_back(column_value(graph, result.rows[r], out.columns[c]));
        }
        return true;
    });
    return out;
}

}  // namespace tw::cypher
