// One Cypher call from text to result: parse, plan, then explain or run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/result_row.h"
#include "graph/cypher/execute/run_options.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/query/graph_record.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

struct PreparedQuery {
    CypherQuery query;
};

// Parses the text; a value error "Cypher syntax error: {}" when it does not parse.
PreparedQuery prepare_query(std::string_view text);

struct CypherOutcome {
    std::optional<std::string> plan_text;  // EXPLAIN: the plan, nothing ran
    QueryResult result;
    std::optional<MutationStats> stats;  // present after a mutating run
};

// Whether the query's own clause list holds CREATE, SET, DELETE, REMOVE or
// MERGE (the query after a UNION is not looked at: it always runs read-only,
// and run_query refuses one that writes before anything runs).
bool is_mutating_query(const CypherQuery& query);

// Whether run_query below leaves the record and its store as they are: an
// EXPLAIN, or a query that does not mutate.
bool runs_read_only(const PreparedQuery& prepared);

// The rewrites made before a query is explained or run: the planner's, then
// the fusion of OPTIONAL MATCH + counting WITH in every branch.
void plan_query(CypherQuery& query, const DirGraph& graph, const TextMap<Value>& params);

// Plans and runs the query read-only; a runtime error
// "Cypher execution error: {}" when the run fails.
CypherOutcome run_query(const DirGraph& graph, PreparedQuery& prepared,
                        const TextMap<Value>& params, const RunOptions& options = {});

// Plans the query and explains it, runs it read-only on the shared store,
// or, when it mutates, runs it on the record's own store (copied first when
// another record shares it) and records its counters on the record. A failed
// run keeps what it changed and the record's earlier counters.
CypherOutcome run_query(GraphRecord& record, PreparedQuery& prepared, const TextMap<Value>& params,
                        const RunOptions& options = {});

}  // namespace tw::cypher
