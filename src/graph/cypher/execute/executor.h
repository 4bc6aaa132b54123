// Runs a planned read-only Cypher query clause by clause over rows of
// bindings. Each clause kind has one runner (clause_table.cpp), each
// shortcut one rule (shortcut_rules.cpp), each scalar function and aggregate
// one entry in its table (functions.h), so adding a clause, a shortcut or a
// function touches one place. Failures are thrown as runtime
// errors carrying the message alone; the caller adds its context.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/cypher/execute/in_list_set.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/execute/regex_cache.h"
#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/execute/row_names.h"
#include "graph/cypher/execute/run_options.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

// The rows an aggregate of a grouped projection runs over; absent elsewhere.
using GroupRows = std::span<const ResultRow* const>;

// Fails as a run that met the first of `names` missing from `params` would.
// A query checks every name it holds before it runs: a parameter in a
// pattern map would otherwise match nothing, and one that no row reaches
// would never be looked up, so a forgotten parameter could pass unnoticed.
void require_parameters(const std::vector<std::string>& names, const TextMap<Value>& params);

class CypherExecutor {
  public:
    CypherExecutor(const DirGraph& graph, const TextMap<Value>& params, RunOptions options = {})
        : graph_(graph), params_(params), options_(options) {}

    const DirGraph& graph() const noexcept { return graph_; }
    const TextMap<Value>& params() const noexcept { return params_; }
    // The value passed for $name; fails the query when the call passed none.
    const Value& param(const std::string& name) const;
    const RunOptions& options() const noexcept { return options_; }

    // The whole query: the first clause starts from one empty row, every
    // later clause from what the one before left.
    QueryResult execute(const CypherQuery& query) const;
    ResultSet run_clauses(const std::vector<Clause>& clauses) const;
    ResultSet execute_clause(const Clause& clause, ResultSet input) const;

    // Evaluation of one expression or predicate against one row. `group`
    // is given while a projection computes an aggregate item: its
    // aggregate calls then run over those rows.
    Value evaluate(const Expression& expression, const ResultRow& row,
                   const GroupRows* group = nullptr) const;
    bool evaluate_predicate(const Predicate& predicate, const ResultRow& row,
                            const GroupRows* group = nullptr) const;
    // The value a write stores: the expression's value as a plain value.
    Value evaluate_for_storage(const Expression& expression, const ResultRow& row) const {
        return evaluate(expression, row).without_object_mark();
    }

    // What the predicates of this run compile once and reuse on every row.
    RegexCache& regexes() const noexcept { return regexes_; }
    InListSets& in_lists() const noexcept { return in_lists_; }

  private:
    // The names the rows of this run bind; no row outlives the executor.
    RowNamesScope row_names_;
    const DirGraph& graph_;
    const TextMap<Value>& params_;
    const RunOptions options_;
    mutable RegexCache regexes_;
    mutable InListSets in_lists_;
};

// Throws the failure of a running query.
[[noreturn]] void fail(const std::string& message);

// What a write clause meets where the query runs read-only.
inline constexpr const char* kWriteInReadOnlyRun =
    "Mutation clauses cannot be executed in read-only mode";

// Node fields by their Cypher names (NodeField); Null when missing or the
// node is gone.
Value resolve_node_property(const DirGraph& graph, NodeIndex node, std::string_view name);
// The value a node variable shows: its title, Null when the node is gone.
Value node_title_value(const DirGraph& graph, NodeIndex node);
// The value a row shows under a column: its value of that name, else what
// a binding of that name shows (a node's title; Null for a relationship or
// path, or when nothing has the name).
Value column_value(const DirGraph& graph, const ResultRow& row, const std::string& column);

// The column name of an expression without alias.
std::string format_expression(const Expression& expression);

// The last row set as columns and one value per column.
QueryResult finalize_result(const DirGraph& graph, ResultSet result);

}  // namespace tw::cypher
