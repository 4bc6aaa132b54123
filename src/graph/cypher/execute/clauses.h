// The runners of the clause kinds, one family per file; clause_table.cpp
// maps each kind to its runner.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/row_order.h"
#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {

class RowFilter;
class RowLookups;

using ClauseRunner = ResultSet (*)(const CypherExecutor& executor, const Clause& clause,
                                   ResultSet input);

// match_clauses.cpp
ResultSet run_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// The rows of a MATCH without shortestPath, its node variables' candidates
// also tested by `gates` (none: no further tests), each row kept only if
// `filter` keeps it as it is made (none: every row), so that the rows a
// WHERE drops are never held.
// `lookups` (none: none) narrows the node candidates of each row.
ResultSet match_rows(const CypherExecutor& executor, const MatchClause& match, ResultSet input,
                     const TextMap<NodeGate>* gates, const RowLookups* lookups, RowFilter* filter);
// Whether the MATCH clause has no shortestPath, so that match_rows runs it.
bool matches_without_shortest_path(const MatchClause& match);
// Takes the rows of a MATCH one at a time, as they are made.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // False when no further row is wanted: the MATCH then stops.
    virtual bool take(const ResultRow& row) = 0;
};
// Keeps the rows it is given, appended to `out`, up to `wanted` of them.
class KeepRows final : public RowSink {
  public:
    explicit KeepRows(std::vector<ResultRow>& out, size_t wanted = SIZE_MAX);
    bool take(const ResultRow& row) override;

  private:
    std::vector<ResultRow>& out_;
    const size_t wanted_;
    size_t kept_ = 0;
};
class PatternJoin;
// The rows that match_rows makes of one incoming row at a time (without a
// WHERE), in the same order, handed to a sink as they are made;
// `few_wanted` when the sink may want no more after a few.
class MatchRows {
  public:
    MatchRows(const CypherExecutor& executor, const MatchClause& match,
              const TextMap<NodeGate>* gates, const RowLookups* lookups, bool few_wanted);
    ~MatchRows();
    // False once the sink wants no more: the rest of the row's matches are
    // not made.
    bool join(const ResultRow& row, RowSink& sink);

  private:
    std::unique_ptr<PatternJoin> join_;
};
// match_streaming.cpp: the MATCH at clauses[at] (without shortestPath, its
// node candidates also tested by `gates` and narrowed by `lookups`, if
// given) and the clauses after it that make their rows of each row on its
// own, their rows handed on as they are made: up to the rows that a SKIP
// and LIMIT keep; else, through the WHERE right after it and the WITHs that
// make one row of each, into a RETURN or WITH that aggregates, which then
// holds no row, or into an ORDER BY that a LIMIT cuts, which holds only the
// rows it may keep. Returns the index of the next clause to run.
size_t run_match_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                        size_t at, const TextMap<NodeGate>* gates, const RowLookups* lookups,
                        ResultSet& rows);
// The same from any other clause that makes its rows of each row on its
// own (UNWIND, OPTIONAL MATCH, WHERE, RETURN, WITH), taken only toward a
// SKIP and LIMIT; 0 (and `rows` untouched) when no LIMIT cuts its rows.
size_t run_rows_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                       size_t at, ResultSet& rows);
// Whether run_match_onward stops the MATCH at clauses[at] once it has made
// the rows a LIMIT keeps: a LIMIT cuts them and nothing on the way could
// fail on a row after those.
bool match_stops_at_limit(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                          size_t at, const ResultSet& rows);
// Rows that a shortcut makes of a MATCH, handed to the sink one at a time
// until it wants no more.
using RowSource = std::function<void(RowSink& sink)>;
// The clauses from clauses[first] on, after such a MATCH, toward the SKIP
// and LIMIT that cut them (as run_match_onward runs them after the MATCH),
// over the rows of `source`, which bind what `sample` binds; 0 (and `rows`
// untouched) when no LIMIT cuts them, else the index of the next clause.
size_t run_made_rows_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                            size_t first, const ResultRow& sample, const RowSource& source,
                            ResultSet& rows);
ResultSet run_optional_match(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// OPTIONAL MATCH of `match` over rows that came in. A row it finds nothing
// for holds the clause's new variables as null when `hold_nulls`, which the
// run asks for only when a later clause may lay a pattern through them.
ResultSet optional_match(const CypherExecutor& executor, const MatchClause& match, ResultSet input,
                         bool hold_nulls);
// The number of rows the clause's patterns, joined, would make of `row`.
size_t count_joined_matches(const CypherExecutor& executor, const MatchClause& match,
                            const ResultRow& row);
// Whether a match binds each name the row binds to a node or relationship
// to that same node or relationship.
bool agrees_with_row(const ResultRow& row, const PatternMatch& match);
// The row's node bindings, which fix those variables in a pattern.
TextMap<NodeIndex> bound_nodes_of(const ResultRow& row);
// How a pattern matches for `row`: with the query's parameters, the row's
// nodes fixed. Not copied: the options point at the bound nodes it holds.
struct RowMatchOptions {
    RowMatchOptions(const CypherExecutor& executor, const ResultRow& row);
    RowMatchOptions(const RowMatchOptions&) = delete;
    RowMatchOptions& operator=(const RowMatchOptions&) = delete;

    const TextMap<NodeIndex> bound;
    PatternMatchOptions options;
};

// fused_optional_count.cpp: the fused clause run as the OPTIONAL MATCH and
// WITH it stands for (its counting is a shortcut rule).
ResultSet run_optional_match_then_with(const CypherExecutor& executor, const Clause& clause,
                                       ResultSet input);

// projection_clauses.cpp
ResultSet run_return(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_with(const CypherExecutor& executor, const Clause& clause, ResultSet input);

// An item's alias, else the text of its expression.
std::string column_name(const ProjectionItem& item);
// The column names of a projection's items, which of them aggregate and
// which are a bare variable under the variable's own name.
struct ProjectionColumns {
    std::vector<std::string> names;
    std::vector<bool> aggregated;
    std::vector<bool> own_variable;
    bool any_aggregate = false;
    bool all_aggregate = true;
};
ProjectionColumns projection_columns(const std::vector<ProjectionItem>& items);
// Whether item `i`, on `row`, passes on the binding its variable stands for
// (identity_key.h) and writes no value: a bare variable under its own name
// does, so that after the projection it still stands for its node,
// relationship or path, and shows what the binding shows.
bool passes_binding(const ProjectionColumns& columns, size_t i, const ResultRow& row);
// RETURN and WITH seen alike.
struct Projection {
    const std::vector<ProjectionItem>& items;
    bool distinct;
    const Predicate* where;  // the WITH's own WHERE; nullptr for none
};
// The projection of a RETURN or WITH clause; nullopt for other clauses.
std::optional<Projection> projection_of(const Clause& clause);
// A row of a projection without aggregates takes its items' values, all
// computed before any is set: every item reads the incoming row, not an
// earlier item's alias. An item that passes its binding on (`passed`, found
// on the incoming row) has no value and writes none; any other item's value
// replaces what the row bound under its name.
void give_item_values(ResultRow& row, const std::vector<std::string>& columns,
                      const std::vector<char>& passed, std::vector<Value>& values);
// Shared by RETURN and WITH (projection_clauses.cpp).
ResultSet project(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                  bool distinct, ResultSet input);

// filter_clauses.cpp
ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// WHERE asked about one row at a time: whether the index cut and then the
// predicate keep it. Asked about rows in order, it tests the predicate on
// the same rows as filter_rows does, so it meets the same errors.
class RowFilter {
  public:
    RowFilter(const CypherExecutor& executor, const Predicate& predicate);
    RowFilter(const RowFilter&) = delete;
    RowFilter& operator=(const RowFilter&) = delete;
    ~RowFilter();

    bool keeps(const ResultRow& row);

  private:
    struct Cuts;
    const CypherExecutor& executor_;
    const Predicate& predicate_;
    std::unique_ptr<Cuts> cuts_;
};
// WHERE: the index cut, then the predicate on every row left.
ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate, ResultSet input);
// Whether WHERE would try the index cut for the predicate (a row set that
// skips it may then meet errors that the cut spares).
bool has_index_cut(const Predicate& predicate);

// order_clauses.cpp
ResultSet run_order_by(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_skip(const CypherExecutor& executor, const Clause& clause, ResultSet input);
ResultSet run_limit(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// ORDER BY that hands on only the first `rows_wanted` rows of the order
// (all of them when nullopt).
ResultSet order_rows(const CypherExecutor& executor, const Clause& clause, ResultSet input,
                     std::optional<size_t> rows_wanted);
// The ORDER BY `order_by` before a LIMIT, handed its rows one at a time as
// a MATCH makes them: it holds only the rows that can still be among the
// first `rows_wanted` of its order, and gives those in the order order_rows
// gives them when handed all the rows at once (on tied keys, the earlier).
// A sort key that fails to compute is raised by rows().
class FirstRowsInOrder final : public RowSink {
  public:
    FirstRowsInOrder(const CypherExecutor& executor, const Clause& order_by, size_t rows_wanted);
    bool take(const ResultRow& row) override;
    std::vector<ResultRow> rows() &&;

  private:
    static constexpr size_t kSpareSlots = 1024;
    // Once the slots of rows that cuts dropped outnumber the candidates,
    // they are taken again, so that a few rows wanted hold few slots.
    void find_free_slots();

    const CypherExecutor& executor_;
    const std::vector<OrderItem>& items_;
    // By slot: the row held there and its keys (one per item).
    std::vector<ResultRow> rows_;
    std::vector<Value> keys_;
    std::vector<uint32_t> free_slots_;
    FirstInOrder<uint32_t, OrderByLess> first_;
    std::exception_ptr key_error_;
};
// How many rows the SKIP and LIMIT starting at clauses[next] can keep;
// nullopt when no LIMIT follows or a count is not valid (its clause then
// reports it).
std::optional<size_t> rows_wanted_after(const CypherExecutor& executor,
                                        const std::vector<Clause>& clauses, size_t next);

// unwind_clause.cpp, union_clause.cpp
ResultSet run_unwind(const CypherExecutor& executor, const Clause& clause, ResultSet input);
// The rows UNWIND makes of `row`, whose expression gave `value`, handed to
// `sink` one at a time; false once it wants no more.
bool unwind_value(const UnwindClause& unwind, Value value, const ResultRow& row, RowSink& sink);
ResultSet run_union(const CypherExecutor& executor, const Clause& clause, ResultSet input);

ClauseRunner clause_runner(ClauseKind kind);

// Runs the reading clause clauses[at] of the top-level list on `rows`, or a
// shortcut rule that stands for it and some clauses after it; returns the
// index of the next clause to run (executor.cpp).
size_t run_reading_clauses(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows);

}  // namespace tw::cypher
