// RETURN and WITH: per-row projection, grouping around aggregates, and
// DISTINCT.
#include <string>
#include <vector>

#include "graph/cypher/aggregates.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/grouped_projection.h"
#include "graph/cypher/executor/identity_key.h"

namespace tw::cypher {
// The alias wins. Without one, the column is named by the expression's formatted text, so two
// unaliased items with the same text give the same column name.
std::string column_name(const ProjectionItem& item) {
    return item.alias ? *item.alias : format_expression(item.expression);
}

namespace {

// Items without aggregates: every row keeps its bindings and gains the
// items' values.
ResultSet project_rows(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                       const std::vector<std::string>& columns, bool distinct, ResultSet input) {
    // The values are gathered before any is stored so that no item sees another item's result on
    // the same row. The buffer is reused row after row.
    std::vector<Value> values(items.size());
    std::vector<std::string> keys;
    for (ResultRow& row : input.rows) {
        std::string key;
        for (size_t i = 0; i < items.size(); ++i) {
            values[i] = executor.evaluate(items[i].expression, row);
            if (distinct) {
                // Each item adds to the row's identity key, and '\x1f' closes the item so the
                // parts of adjacent items stay apart.
                append_identity_key(items[i].expression, row, values[i], key);
                key += '\x1f';
            }
        }
        // Every item reads the incoming row, not an earlier item's alias.
        for (size_t i = 0; i < items.size(); ++i) row.values.set(columns[i], std::move(values[i]));
        if (distinct) keys.push_back(std::move(key));
    }
    // Rows are deduplicated after projection, using keys built from the projected values and
    // expressions. The bindings a row kept do not affect the key.
    if (distinct) keep_first_of_each_key(input.rows, keys);
    input.columns = columns;
    return input;
}

}  // namespace

// Picks one of three paths. With no aggregate, each row is projected in place. With a mix of
// aggregate and plain items, GroupedProjection is used. With aggregates only, the result is a
// single row computed over all input rows.
ResultSet project(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                  bool distinct, ResultSet input) {
    std::vector<std::string> columns;
    std::vector<bool> aggregated;
    bool any_aggregate = false;
    bool all_aggregate = true;
    for (const ProjectionItem& item : items) {
        columns.push_back(column_name(item));
        aggregated.push_back(contains_aggregate(item.expression));
        any_aggregate = any_aggregate || aggregated.back();
        all_aggregate = all_aggregate && aggregated.back();
    }
    if (!any_aggregate) {
        return project_rows(executor, items, columns, distinct, std::move(input));
    }
    if (!all_aggregate) {
        GroupedProjection grouped(executor, items, std::move(columns), std::move(aggregated));
        for (const ResultRow& row : input.rows) grouped.add(row);
        // Mixed items go through the grouped projection with false as its second argument. The
        // node scan path passes true there in order to get a row even over no nodes.
        return grouped.finish(distinct, false);
    }
    // Aggregates alone: one row, also over no rows (count 0).
    std::vector<const ResultRow*> all;
    all.reserve(input.rows.size());
    for (const ResultRow& row : input.rows) all.push_back(&row);
    // All input rows form one group, and each item is evaluated against an empty row. Anything
    // outside an aggregate call therefore finds no bindings. Over no input, count still gives 0.
    const GroupRows rows(all);
    const ResultRow empty;
    ResultRow row;
    for (size_t i = 0; i < items.size(); ++i) {
        row.values.set(columns[i], executor.evaluate(items[i].expression, empty, &rows));
    }
    // Unlike project_rows, the result keeps none of the input's bindings, only the projected
    // values.
    ResultSet out;
    out.columns = std::move(columns);
    out.rows.push_back(std::move(row));
    return out;
}

ResultSet run_return(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& projection = clause.as<ReturnClause>();
    return project(executor, projection.items, projection.distinct, std::move(input));
}

ResultSet run_with(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& with = clause.as<WithClause>();
    ResultSet out = project(executor, with.items, with.distinct, std::move(input));
    // WITH's WHERE runs after projection, so it filters on the projected rows and can use the
    // items' aliases.
    if (with.where_clause) out = filter_rows(executor, *with.where_clause, std::move(out));
    return out;
}

}  // namespace tw::cypher
