/*
 * Groups the rows of a RETURN or WITH that has aggregates. Each row given to add or add_stored is
 * assigned a group by RowGroups in order of first appearance, and the group's first row supplies
 * the bindings the group carries on. Each aggregate item that is itself a call accumulates per
 * group through its GroupedAggregate as rows arrive. An aggregate nested inside a larger
 * expression instead needs the group's rows kept as pointers, and it is evaluated over them in
 * finish. finish then builds one row per group from its key values and aggregate results, moving
 * each group's carried row out.
 */
#include "graph/cypher/execute/grouped_projection.h"

#include <utility>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/first_of_each_key.h"
#include "graph/cypher/execute/identity_key.h"
#include "graph/cypher/execute/key_parts.h"

namespace tw::cypher {
namespace {

// The keys are the non-aggregated items' expressions in item order, the same order in which
// give_key_values later reads key_values.
std::vector<const Expression*> grouping_items(const std::vector<ProjectionItem>& items,
                                              const std::vector<bool>& aggregated) {
    std::vector<const Expression*> keys;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!aggregated[i]) keys.push_back(&items[i].expression);
    }
    return keys;
}

}  // namespace

ResultRow group_bindings(const std::vector<ProjectionItem>& items, const ProjectionColumns& columns,
                         const ResultRow& first) {
    ResultRow row;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto* variable = items[i].expression.get_if<expr::Variable>();
        // Only bare variable items whose name stands for a binding in the first row carry that
        // binding on, copied under the variable's own name even when the item has an alias.
        if (!columns.aggregated[i] && variable && stands_for_binding(first, variable->name)) {
            row.copy_bindings_of(variable->name, first);
        }
    }
    return row;
}

void give_key_values(ResultRow& row, const ProjectionColumns& columns,
                     const std::vector<Value>& key_values) {
    // k advances once per non-aggregated column, even for a column that passes its binding on, so
    // keys stay aligned with items: for columns [a, count(x), b], a takes key 0 and b takes key 1.
    size_t k = 0;
    for (size_t i = 0; i < columns.names.size(); ++i) {
        if (columns.aggregated[i]) continue;
        if (!passes_binding(columns, i, row)) row.give_value(columns.names[i], key_values[k]);
        ++k;
    }
}

GroupedProjection::GroupedProjection(const CypherExecutor& executor,
                                     const std::vector<ProjectionItem>& items,
                                     ProjectionColumns columns)
    : executor_(executor),
      items_(items),
      columns_(std::move(columns)),
      grouping_(executor, grouping_items(items, columns_.aggregated)) {
    // Aggregate calls take each row as it is grouped, while it is at hand.
    for (size_t i = 0; i < items.size(); ++i) {
        // One GroupedAggregate is made per item, inactive ones included, so streamed_[i] lines up
        // with items_[i].
        streamed_.emplace_back(executor, items[i].expression);
        // A single aggregated item without an active aggregate, such as count(x) + 1, is enough to
        // make every group keep its rows.
        keep_rows_ = keep_rows_ || (columns_.aggregated[i] && !streamed_.back().active());
    }
}

void GroupedProjection::add(const ResultRow& row) {
    poll_cancellation();
    const size_t group = grouping_.group_of(row);
    // group_of returns carried_.size() for a key not seen before, so a new group starts from this
    // row.
    if (group == carried_.size()) {
        carried_.push_back(group_bindings(items_, columns_, row));
        rows_.emplace_back();
    }
    // Only a pointer is stored, so while rows are kept the caller's row must outlive finish.
    if (keep_rows_) rows_[group].push_back(&row);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (columns_.aggregated[i] && streamed_[i].active()) streamed_[i].add(group, row);
    }
}

void GroupedProjection::add_stored(std::span<const Value* const> keys,
                                   std::span<const Value* const> arguments) {
    const size_t group = grouping_.group_of_stored(keys);
    // A stored row has no bindings, so its new group starts from an empty row.
    if (group == carried_.size()) {
        carried_.emplace_back();
        rows_.emplace_back();
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (arguments[i]) streamed_[i].add_value(group, *arguments[i]);
    }
}

ResultSet GroupedProjection::finish(bool distinct, bool one_row_over_none) {
    const bool keyless = grouping_.key_count() == 0;
    // With no grouping keys and no rows, one group is added so that, for example, count(*) over
    // nothing still yields one row.
    if (keyless && one_row_over_none && carried_.empty()) {
        carried_.emplace_back();
        rows_.emplace_back();
    }
    ResultSet out;
    out.columns = columns_.names;
    std::vector<std::string> keys;
    const ResultRow empty;
    for (size_t group = 0; group < carried_.size(); ++group) {
        poll_cancellation();
        ResultRow row = std::move(carried_[group]);
        const GroupRows rows(rows_[group]);
        // The added keyless group has no rows, so an empty row stands in as its first row.
        const ResultRow& first = rows.empty() ? empty : *rows.front();
        // Aggregates alone over no rows make a group the grouping never saw.
        if (group < grouping_.size()) give_key_values(row, columns_, grouping_.key_values(group));
        // The group keys differ already; DISTINCT also compares the aggregates.
        std::string row_key = keyless ? std::string() : grouping_.key_text(group);
        for (size_t i = 0; i < items_.size(); ++i) {
            if (!columns_.aggregated[i]) continue;
            // An active aggregate already holds its result. Otherwise the whole expression is
            // evaluated, with the first row for its non-aggregate parts and the group's rows for
            // its aggregates.
            Value value = streamed_[i].active()
                              ? streamed_[i].result(group)
                              : executor_.evaluate(items_[i].expression, first, &rows);
            // Appending each aggregate's text to the group key lets DISTINCT compare the keys and
            // aggregate values together.
            if (distinct) append_text_part(value, row_key);
            row.give_value(columns_.names[i], std::move(value));
        }
        if (distinct) keys.push_back(std::move(row_key));
        out.rows.push_back(std::move(row));
    }
    // Only the first row of each distinct key text is kept, and each key is moved out as it is
    // read.
    if (distinct) keep_first_of_each_key(out.rows, [&](size_t i) { return std::move(keys[i]); });
    return out;
}

}  // namespace tw::cypher
