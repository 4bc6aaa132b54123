// The clauses that change the graph: CREATE, SET, DELETE, REMOVE and MERGE.
// Each runs over the rows the clauses before it left, writes through the
// store's own write paths (the loader's node batch, the index upkeep of the
// store) and counts what it changed. Their index upkeep is done before the
// clause returns, also when it fails, so the next clause and the caller find
// every index agreeing with the nodes.
#pragma once

#include <string>
#include <vector>

#include "graph/cypher/execute/executor.h"
#include "graph/query/graph_record.h"

namespace tw::cypher {

// What a mutating clause works with: the executor (reads and evaluation, over
// the same store), write access to that store, the run's counters and, when
// set, the list that gets every node the run removes.
struct MutationContext {
    const CypherExecutor& executor;
    DirGraph& graph;
    MutationStats& stats;
    std::vector<NodeIndex>* removed_nodes = nullptr;
};

// create_clause.cpp: the rows with the new bindings.
ResultSet run_create(MutationContext& context, const std::vector<CreatePattern>& patterns,
                     ResultSet input);
// property_write_clauses.cpp: the rows unchanged.
ResultSet run_set(MutationContext& context, const std::vector<SetItem>& items, ResultSet input);
ResultSet run_remove(MutationContext& context, const std::vector<RemoveItem>& items,
                     ResultSet input);
// delete_clause.cpp: the rows, their bindings of removed nodes and edges
// made to name no slot (a slot freed here may be taken by a later CREATE).
ResultSet run_delete(MutationContext& context, const DeleteClause& clause, ResultSet input);
// merge_clause.cpp: one row per incoming row with the merged bindings.
ResultSet run_merge(MutationContext& context, const MergeClause& clause, ResultSet input);

// One run of a query with mutating clauses; the counters of the run.
struct MutatingRun {
    QueryResult result;
    MutationStats stats;
};
// mutating_pipeline.cpp. Throws the failing clause's error, or Cancelled
// when a stop comes before the last mutating clause is done; what the
// clauses changed before it stays. Once that clause is done, cancellation is
// off until the caller's CancellationScope ends: the run and the caller's
// handling of its result go to their end. `removed_nodes`, when given, gets
// every node the run removes (a node removed twice may stand twice), also
// when it throws.
MutatingRun execute_mutating_query(DirGraph& graph, const CypherQuery& query,
                                   const TextMap<Value>& params, const RunOptions& options,
                                   std::vector<NodeIndex>* removed_nodes = nullptr);

}  // namespace tw::cypher
