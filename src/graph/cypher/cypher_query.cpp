#include "graph/cypher/cypher_query.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/plan/planner.h"
#include "graph/cypher/plan/query_plan_text.h"

namespace tw::cypher {

PreparedQuery prepare_query(std::string_view text) {
    try {
        return PreparedQuery{parse_cypher(text)};
    } catch (const Error& error) {
        throw value_error(std::string("Cypher syntax error: ") + error.what());
    }
}

bool is_mutating_query(const CypherQuery& query) {
    return std::any_of(query.clauses.begin(), query.clauses.end(),
                       [](const Clause& clause) { return is_mutating(clause.kind); });
}

bool runs_read_only(const PreparedQuery& prepared) {
    return prepared.query.explain || !is_mutating_query(prepared.query);
}

namespace {

[[noreturn]] void rethrow_as_execution_error(const Error& error) {
    throw runtime_error(std::string("Cypher execution error: ") + error.what());
}

// The queries after a UNION run read-only, whether the query before them
// writes or not, so a write there can never run. Refused before any branch
// runs: a refusal met on the way would leave the earlier branches' writes
// done and uncounted.
void refuse_writes_after_union(const CypherQuery& query) {
    const CypherQuery* branch = &query;
    while (!branch->clauses.empty() && branch->clauses.back().kind == ClauseKind::Union) {
        branch = &*branch->clauses.back().as<UnionClause>().query;
        if (is_mutating_query(*branch)) {
            rethrow_as_execution_error(runtime_error(kWriteInReadOnlyRun));
        }
    }
}

// The nodes a run removed leave the selection of the graph object it wrote
// through; other objects sharing that selection keep theirs.
void forget_removed_nodes(GraphRecord& record, const std::vector<NodeIndex>& removed) {
    if (auto kept = without_removed_nodes(*record.selection, removed)) {
        record.selection = std::make_shared<CurrentSelection>(std::move(*kept));
    }
}

}  // namespace

CypherOutcome run_query(const DirGraph& graph, PreparedQuery& prepared,
                        const TextMap<Value>& params, const RunOptions& options) {
    optimize_query(prepared.query, graph, params);
    CypherOutcome outcome;
    if (prepared.query.explain) {
        outcome.plan_text = format_query_plan(prepared.query);
        return outcome;
    }
    refuse_writes_after_union(prepared.query);
    try {
        outcome.result = CypherExecutor(graph, params, options).execute(prepared.query);
    } catch (const Error& error) {
        rethrow_as_execution_error(error);
    }
    return outcome;
}

CypherOutcome run_query(GraphRecord& record, PreparedQuery& prepared, const TextMap<Value>& params,
                        const RunOptions& options) {
    if (runs_read_only(prepared)) return run_query(*record.inner, prepared, params, options);
    refuse_writes_after_union(prepared.query);
    optimize_query(prepared.query, *record.inner, params);
    DirGraph& graph = record.store_for_write();
    CypherOutcome outcome;
    // Removals stay when a later clause fails, so they leave the selection then too.
    std::vector<NodeIndex> removed;
    try {
        MutatingRun run = execute_mutating_query(graph, prepared.query, params, options, &removed);
        outcome.result = std::move(run.result);
        outcome.stats = run.stats;
    } catch (const Error& error) {
        forget_removed_nodes(record, removed);
        rethrow_as_execution_error(error);
    } catch (...) {
        forget_removed_nodes(record, removed);
        throw;
    }
    forget_removed_nodes(record, removed);
    record.last_mutation_stats = outcome.stats;
    return outcome;
}

}  // namespace tw::cypher
