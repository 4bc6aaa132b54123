// The run of a query that changes the graph: reading clauses go through the
// read-only runners over the store being changed, so every clause sees what
// the ones before it wrote; the mutating clauses are dispatched here.
#include <utility>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/bound_variable_kinds.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/grouping_check.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/cypher/execute/order_by_columns.h"

namespace tw::cypher {
namespace {

ResultSet run_mutating_clause(MutationContext& context, const Clause& clause, ResultSet rows) {
    switch (clause.kind) {
        case ClauseKind::Create:
            return run_create(context, clause.as<std::vector<CreatePattern>>(), std::move(rows));
        case ClauseKind::Set:
            return run_set(context, clause.as<std::vector<SetItem>>(), std::move(rows));
        case ClauseKind::Delete:
            return run_delete(context, clause.as<DeleteClause>(), std::move(rows));
        case ClauseKind::Remove:
            return run_remove(context, clause.as<std::vector<RemoveItem>>(), std::move(rows));
        case ClauseKind::Merge:
            return run_merge(context, clause.as<MergeClause>(), std::move(rows));
        default:
            return rows;
    }
}

}  // namespace

MutatingRun execute_mutating_query(DirGraph& graph, const CypherQuery& query,
                                   const TextMap<Value>& params, const RunOptions& options,
                                   std::vector<NodeIndex>* removed_nodes) {
    check_aggregate_grouping(query.clauses);
    check_order_by_aggregates(query.clauses);
    MutatingRun run;
    const CypherExecutor executor(graph, params, options);
    MutationContext context{executor, graph, run.stats, removed_nodes};
    // As in a reading run, only the first clause starts from one empty row:
    // a MATCH that finds nothing leaves nothing for a later CREATE or MERGE.
    ResultSet rows;
    rows.rows.emplace_back();
    bool returns = false;
    size_t last_write = 0;
    for (size_t i = 0; i < query.clauses.size(); ++i) {
        returns = returns || query.clauses[i].kind == ClauseKind::Return;
        if (is_mutating(query.clauses[i].kind)) last_write = i;
    }
    for (size_t i = 0; i < query.clauses.size();) {
        const Clause& clause = query.clauses[i];
        if (is_mutating(clause.kind)) {
            check_bound_variable_kinds(clause, rows);
            rows = run_mutating_clause(context, clause, std::move(rows));
            // The write is complete: what follows only makes the result, up
            // to its conversion for the caller. A stop there would report a
            // write that happened whole as failed, so the run goes to its end
            // and a pending Ctrl-C is acted on once the call has returned.
            if (i == last_write) disable_cancellation_in_scope();
            ++i;
        } else {
            i = run_reading_clauses(executor, query.clauses, i, rows);
        }
    }
    if (returns || !rows.columns.empty()) run.result = finalize_result(graph, std::move(rows));
    return run;
}

}  // namespace tw::cypher
