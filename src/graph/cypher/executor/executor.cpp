/*
 * Runs a parsed query and turns its rows into a table. A direct result is tried first. Otherwise
 * the clauses run in order over a row set that starts as one empty row. Each step either takes a
 * fast path, which may consume several clauses, or runs the one runner chosen by the clause kind.
 * finalize_result then builds the table. With projected columns it reads each column from the
 * row's values. Without them, the columns are the first row's binding names, sorted, and a node
 * binding shows the node's title. fail() throws runtime_error.
 */
#include "graph/cypher/executor/executor.h"

#include <algorithm>

#include "datatypes/errors.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/fast_paths.h"
#include "graph/cypher/executor/node_field.h"

namespace tw::cypher {

void fail(const std::string& message) {
    throw runtime_error(message);
}

QueryResult CypherExecutor::execute(const CypherQuery& query) const {
    // A query answered directly returns as is and never reaches finalize_result.
    if (auto direct = run_direct_result(*this, query.clauses)) return std::move(*direct);
    return finalize_result(graph_, run_clauses(query.clauses));
}

ResultSet CypherExecutor::run_clauses(const std::vector<Clause>& clauses) const {
    // Only the first clause starts from one empty row: after it, an empty
    // row set means nothing matched and stays empty.
    ResultSet rows;
    rows.rows.emplace_back();
    // Each call returns the index of the next clause to run, so a fast path that used MATCH and
    // RETURN moves i from 0 to 2.
    for (size_t i = 0; i < clauses.size();) i = run_reading_clauses(*this, clauses, i, rows);
    return rows;
}

size_t run_reading_clauses(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows) {
    // A fast path returns how many clauses it used, or zero when it declines; in that case the
    // clause at `at` runs alone and i advances by one.
    if (const size_t ran = run_fast_path(executor, clauses, at, rows)) return at + ran;
    const Clause& clause = clauses[at];
    if (at == 0 && clause.kind == ClauseKind::OptionalMatch) {
        // Nothing to keep when nothing comes in: it matches like MATCH.
        rows = run_match(executor, clause, std::move(rows));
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
    // A node that is no longer live shows as Null instead of a title.
    return graph.is_live(node) ? graph.node_title(node) : Value::null();
}

Value resolve_node_property(const DirGraph& graph, NodeIndex node, std::string_view name) {
    return NodeFieldReader(graph, name).read(node);
}

namespace {

std::vector<Value> binding_column_values(const DirGraph& graph, const ResultRow& row,
                                         const std::vector<std::string>& columns) {
    std::vector<Value> out;
    out.reserve(columns.size());
    for (const std::string& column : columns) {
        // A value of the column's name wins over a node binding of that name. An edge binding, or
        // no binding at all, gives Null here.
        if (const Value* value = row.values.find(column)) {
            out.push_back(*value);
        } else if (const NodeIndex* node = row.node_bindings.find(column)) {
            out.push_back(node_title_value(graph, *node));
        } else {
            out.push_back(Value::null());
        }
    }
    return out;
}

}  // namespace

QueryResult finalize_result(const DirGraph& graph, ResultSet result) {
    QueryResult out;
    // Projected columns: each row gives one value per column, with Null where the row lacks it;
    // bindings are not consulted.
    if (!result.columns.empty()) {
        out.columns = std::move(result.columns);
        out.rows.reserve(result.rows.size());
        for (const ResultRow& row : result.rows) {
            std::vector<Value> values;
            values.reserve(out.columns.size());
            for (const std::string& column : out.columns) {
                const Value* value = row.values.find(column);
                values.push_back(value ? *value : Value::null());
            }
            out.rows.push_back(std::move(values));
        }
        return out;
    }
    // No columns and no rows give an empty table.
    if (result.rows.empty()) return out;
    const ResultRow& first = result.rows.front();
    // Column names come from the first row alone, and sorting puts them in name order whatever
    // order the maps yield.
    for (const auto& entry : first.node_bindings) out.columns.push_back(entry.first);
    for (const auto& entry : first.edge_bindings) out.columns.push_back(entry.first);
    for (const auto& entry : first.values) out.columns.push_back(entry.first);
    std::sort(out.columns.begin(), out.columns.end());
    // A query of one empty row (nothing bound) shows nothing.
    if (out.columns.empty()) return out;
    out.rows.reserve(result.rows.size());
    for (const ResultRow& row : result.rows) {
        // Every row is read against the first row's columns; a column that a later row lacks
        // becomes Null.
        out.rows.push_back(binding_column_values(graph, row, out.columns));
    }
    return out;
}

}  // namespace tw::cypher
