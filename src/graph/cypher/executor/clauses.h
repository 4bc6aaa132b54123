// The runners of the clause kinds, one family per file; clause_table.cpp
// maps each kind to its runner.
#pragma once

#include <optional>

#include "graph/cypher/executor/executor.h"

namespace tw::cypher {

using ClauseRunner = ResultSet (*)(const CypherExecutor& executor, const Clause& clause,
                                   ResultSet input);

// match_clauses.cpp
ResultSet run_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_optional_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// OPTIONAL MATCH of `match` over rows that came in.
ResultSet optional_match(const CypherExecutor& executor, const MatchClause& match, ResultSet input);
// The number of rows the clause's patterns, joined, would make of `row`.
size_t count_joined_matches(const CypherExecutor& executor, const MatchClause& match,
                            const ResultRow& row);

// fused_optional_count.cpp
ResultSet run_fused_optional_match(const CypherExecutor& executor, const Clause& clause,
                                   ResultSet input);

// projection_clauses.cpp
ResultSet run_return(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_with(const CypherExecutor& executor, const Clause& clause, ResultSet input);

// An item's alias, else the text of its expression.
std::string column_name(const ProjectionItem& item);
// Shared by RETURN and WITH (projection_clauses.cpp).
ResultSet project(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                  bool distinct, ResultSet input);

// filter_clauses.cpp
ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate, ResultSet input);

// node_scan_aggregate.cpp: MATCH (n:T) and an aggregating RETURN or WITH
// after it, run together without a row per node; nothing when the clauses
// or the incoming rows have another shape.
std::optional<ResultSet> run_node_scan_aggregate(const CypherExecutor& executor,
                                                 const Clause& match, const Clause& projection,
                                                 const ResultSet& input);

ClauseRunner clause_runner(ClauseKind kind);

}  // namespace tw::cypher
