// Shortcuts: clause sequences whose result can be had without building a
// row per match. Each is a named rule: a test of whether the clauses have
// its shape, and the function that then answers them with exactly the rows
// (order, values and errors) the general clause by clause run would give.
// The rules sit in one table (shortcut_rules.cpp), tried in its order at
// each step of the clause loop; when none applies, or the run turns
// shortcuts off, the clauses run the general way.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// A rule that answers the clauses from clauses[at] on, replacing `rows`
// with what they leave; returns how many clauses it stood for, 0 (and
// `rows` untouched) when the clauses there do not have its shape.
using ClauseShortcut = size_t (*)(const CypherExecutor& executor,
                                  const std::vector<Clause>& clauses, size_t at, ResultSet& rows);
// A rule that answers a whole query straight into its result; none when
// the query does not have its shape.
using QueryShortcut = std::optional<QueryResult> (*)(const CypherExecutor& executor,
                                                     const std::vector<Clause>& clauses);

// Pairs a rule's shape test with its answer. `Recognise` gives the shape
// found (what the answer needs of it) or none; `Answer` takes that shape.
template <auto Recognise, auto Answer>
size_t recognise_then_answer(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                             size_t at, ResultSet& rows) {
    auto shape = Recognise(executor, clauses, at, rows);
    if (!shape) return 0;
    return Answer(executor, std::move(*shape), rows);
}

// The rules, by the file that holds each.
// fast_paths.cpp
std::optional<QueryResult> run_direct_result(const CypherExecutor& executor,
                                             const std::vector<Clause>& clauses);
size_t run_typed_node_scan(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows);
size_t run_grouped_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                         size_t at, ResultSet& rows);
size_t run_pattern_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                         size_t at, ResultSet& rows);
// node_scan_aggregate.cpp
size_t run_node_scan_aggregate(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                               size_t at, ResultSet& rows);
// top_rows_shortcut.cpp
size_t run_top_rows(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t at,
                    ResultSet& rows);
// shortest_path_where.cpp
size_t run_shortest_path_where(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                               size_t at, ResultSet& rows);
// early_where.cpp
size_t run_early_where(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                       size_t at, ResultSet& rows);
// fused_optional_count.cpp
size_t run_fused_optional_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                                size_t at, ResultSet& rows);

// The whole query answered by a rule for whole queries, before any clause
// runs; none when no such rule applies or the run turns shortcuts off.
std::optional<QueryResult> run_query_shortcut(const CypherExecutor& executor,
                                              const std::vector<Clause>& clauses);
// Tries the clause rules at clauses[at]; the number of clauses the one that
// answered stood for, 0 when none did or the run turns shortcuts off.
size_t run_clause_shortcut(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows);

}  // namespace tw::cypher
