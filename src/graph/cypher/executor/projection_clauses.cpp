// RETURN and WITH: per-row projection, grouping around aggregates, and
// DISTINCT.
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/aggregates.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/functions.h"
#include "graph/cypher/executor/identity_key.h"
#include "graph/cypher/executor/row_groups.h"

namespace tw::cypher {
std::string column_name(const ProjectionItem& item) {
    return item.alias ? *item.alias : format_expression(item.expression);
}

namespace {

// Keeps the first row of each key, in order.
void keep_first_of_each_key(std::vector<ResultRow>& rows, const std::vector<std::string>& keys) {
    HashSet<std::string, TextHash, TextEq> seen;
    std::vector<ResultRow> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (seen.insert(keys[i]).second) kept.push_back(std::move(rows[i]));
    }
    rows = std::move(kept);
}

// Items without aggregates: every row keeps its bindings and gains the
// items' values.
ResultSet project_rows(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                       const std::vector<std::string>& columns, bool distinct, ResultSet input) {
    std::vector<Value> values(items.size());
    std::vector<std::string> keys;
    for (ResultRow& row : input.rows) {
        std::string key;
        for (size_t i = 0; i < items.size(); ++i) {
            values[i] = executor.evaluate(items[i].expression, row);
            if (distinct) {
                append_identity_key(items[i].expression, row, values[i], key);
                key += '\x1f';
            }
        }
        // Every item reads the incoming row, not an earlier item's alias.
        for (size_t i = 0; i < items.size(); ++i) row.values.set(columns[i], std::move(values[i]));
        if (distinct) keys.push_back(std::move(key));
    }
    if (distinct) keep_first_of_each_key(input.rows, keys);
    input.columns = columns;
    return input;
}

ResultSet project_groups(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                         const std::vector<std::string>& columns,
                         const std::vector<bool>& aggregated, bool distinct, ResultSet input) {
    std::vector<const Expression*> grouping_items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!aggregated[i]) grouping_items.push_back(&items[i].expression);
    }
    RowGroups grouping(executor, std::move(grouping_items));
    // Aggregate calls take each row as it is grouped, while it is at hand;
    // an aggregate inside a larger expression runs over the group's rows.
    std::vector<GroupedAggregate> streamed;
    bool keep_rows = false;
    for (size_t i = 0; i < items.size(); ++i) {
        streamed.emplace_back(executor, items[i].expression);
        keep_rows = keep_rows || (aggregated[i] && !streamed.back().active());
    }
    std::vector<const ResultRow*> first_rows;
    std::vector<std::vector<const ResultRow*>> group_rows;
    for (const ResultRow& row : input.rows) {
        const size_t group = grouping.group_of(row);
        if (group == first_rows.size()) {
            first_rows.push_back(&row);
            group_rows.emplace_back();
        }
        if (keep_rows) group_rows[group].push_back(&row);
        for (size_t i = 0; i < items.size(); ++i) {
            if (aggregated[i] && streamed[i].active()) streamed[i].add(group, row);
        }
    }

    ResultSet out;
    out.columns = columns;
    std::vector<std::string> keys;
    for (size_t group = 0; group < first_rows.size(); ++group) {
        const ResultRow& first = *first_rows[group];
        const GroupRows rows(group_rows[group]);
        ResultRow row;
        size_t k = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!aggregated[i]) row.values.set(columns[i], grouping.key_values(group)[k++]);
        }
        // The group keys differ already; DISTINCT also compares the aggregates.
        std::string row_key = grouping.key_text(group);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!aggregated[i]) continue;
            Value value = streamed[i].active()
                              ? streamed[i].result(group)
                              : executor.evaluate(items[i].expression, first, &rows);
            if (distinct) {
                append_identity_key(items[i].expression, first, value, row_key);
                row_key += '\x1f';
            }
            row.values.set(columns[i], std::move(value));
        }
        // A grouped variable stays bound under its own name, alias or not.
        for (const ProjectionItem& item : items) {
            const auto* variable = item.expression.get_if<expr::Variable>();
            if (variable) row.copy_bindings_of(variable->name, first);
        }
        if (distinct) keys.push_back(std::move(row_key));
        out.rows.push_back(std::move(row));
    }
    if (distinct) {
        keep_first_of_each_key(out.rows, keys);
    }
    return out;
}

}  // namespace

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
        return project_groups(executor, items, columns, aggregated, distinct, std::move(input));
    }
    // Aggregates alone: one row, also over no rows (count 0).
    std::vector<const ResultRow*> all;
    all.reserve(input.rows.size());
    for (const ResultRow& row : input.rows) all.push_back(&row);
    const GroupRows rows(all);
    const ResultRow empty;
    ResultRow row;
    for (size_t i = 0; i < items.size(); ++i) {
        row.values.set(columns[i], executor.evaluate(items[i].expression, empty, &rows));
    }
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
    if (with.where_clause) out = filter_rows(executor, *with.where_clause, std::move(out));
    return out;
}

}  // namespace tw::cypher
