// The runners of the clause kinds, one family per file; clause_table.cpp
// maps each kind to its runner.
#pragma once

#include "graph/cypher/executor/executor.h"

namespace tw::cypher {

using ClauseRunner = ResultSet (*)(const CypherExecutor& executor, const Clause& clause,
                                   ResultSet input);

// match_clauses.cpp
ResultSet run_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_optional_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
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

ClauseRunner clause_runner(ClauseKind kind);

// A reading clause at `position` of the top-level list (executor.cpp).
ResultSet run_clause_at(const CypherExecutor& executor, const Clause& clause, size_t position,
                        ResultSet input);

}  // namespace tw::cypher
