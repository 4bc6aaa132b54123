// The grouped path of RETURN and WITH: rows are grouped by the items without
// aggregates, in order of first appearance, and every aggregate item is
// computed per group. Rows are fed one at a time, so a caller may feed rows
// it never keeps (see takes_passing_rows).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/row_groups.h"

namespace tw::cypher {

// The row a new group starts from, made from the group's first row: the
// bindings that its grouping variables stand for, each under the
// variable's own name, alias or not.
ResultRow group_bindings(const std::vector<ProjectionItem>& items, const ProjectionColumns& columns,
                         const ResultRow& first);
// Gives a group's row its grouping values (one per item without aggregate,
// in item order), but for the items that pass their binding on.
void give_key_values(ResultRow& row, const ProjectionColumns& columns,
                     const std::vector<Value>& key_values);

class GroupedProjection {
  public:
    GroupedProjection(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                      ProjectionColumns columns);

    // Whether add() may be given a row that is gone or changed after the
    // call: true unless an aggregate sits inside a larger expression, which
    // then runs over the group's rows at the end.
    bool takes_passing_rows() const noexcept { return !keep_rows_; }
    void add(const ResultRow& row);
    // A row given as the values the caller read from the store: one per
    // item without aggregate (in item order), and per item the argument of
    // its aggregate (nullptr for the other items). Only for projections
    // without bare variable items.
    void add_stored(std::span<const Value* const> keys, std::span<const Value* const> arguments);
    // The aggregate of item `i`; active() when the item is an aggregate call.
    const GroupedAggregate& aggregate(size_t i) const { return streamed_[i]; }
    // One row per group; `one_row_over_none` gives a projection of
    // aggregates alone its one row when no row came.
    ResultSet finish(bool distinct, bool one_row_over_none);

  private:
    const CypherExecutor& executor_;
    const std::vector<ProjectionItem>& items_;
    ProjectionColumns columns_;
    RowGroups grouping_;
    std::vector<GroupedAggregate> streamed_;
    bool keep_rows_ = false;
    // Per group: the bindings its variable items carry on (from its first
    // row), and its rows when kept.
    std::vector<ResultRow> carried_;
    std::vector<std::vector<const ResultRow*>> rows_;
};

}  // namespace tw::cypher
