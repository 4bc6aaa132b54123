// Shortcuts for clause sequences whose result can be had without building
// a row per match: a MATCH of one typed node filtered column-wise, and
// matches that are only counted. Each is recognised at run time and gives
// exactly the rows the clause by clause run would (same rows, order and
// values); any shape it does not cover runs the ordinary way.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// Runs the clauses from `at` on through a shortcut when one applies,
// replacing `rows` with what they leave; returns how many clauses it ran,
// 0 when none applies.
size_t run_fast_path(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t at,
                     ResultSet& rows);

// The whole result of a query that is a MATCH of one typed node, its
// WHERE and a final RETURN of the node's fields, read into the result's
// rows without building the rows of bindings; none for other queries.
std::optional<QueryResult> run_direct_result(const CypherExecutor& executor,
                                             const std::vector<Clause>& clauses);

// On by default; tests turn them off to compare with the ordinary run.
bool fast_paths_enabled() noexcept;
void set_fast_paths_enabled(bool enabled) noexcept;

}  // namespace tw::cypher
