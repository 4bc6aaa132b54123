// RETURN and WITH: per-row projection, grouping around aggregates, and
// DISTINCT.
#include <optional>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/first_of_each_key.h"
#include "graph/cypher/execute/grouped_projection.h"
#include "graph/cypher/execute/identity_key.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/parse/aggregates.h"

namespace tw::cypher {
std::string column_name(const ProjectionItem& item) {
    return item.alias ? *item.alias : format_expression(item.expression);
}

ProjectionColumns projection_columns(const std::vector<ProjectionItem>& items) {
    ProjectionColumns out;
    for (const ProjectionItem& item : items) {
        out.names.push_back(column_name(item));
        out.aggregated.push_back(contains_aggregate(item.expression));
        const auto* variable = item.expression.get_if<expr::Variable>();
        out.own_variable.push_back(variable && variable->name == out.names.back());
        out.any_aggregate = out.any_aggregate || out.aggregated.back();
        out.all_aggregate = out.all_aggregate && out.aggregated.back();
    }
    return out;
}

std::optional<Projection> projection_of(const Clause& clause) {
    if (clause.kind == ClauseKind::Return) {
        const auto& projection = clause.as<ReturnClause>();
        return Projection{projection.items, projection.distinct, nullptr};
    }
    if (clause.kind == ClauseKind::With) {
        const auto& projection = clause.as<WithClause>();
        const Predicate* where = projection.where_clause ? &*projection.where_clause : nullptr;
        return Projection{projection.items, projection.distinct, where};
    }
    return std::nullopt;
}

bool passes_binding(const ProjectionColumns& columns, size_t i, const ResultRow& row) {
    return columns.own_variable[i] && stands_for_binding(row, columns.names[i]);
}

void give_item_values(ResultRow& row, const std::vector<std::string>& columns,
                      const std::vector<char>& passed, std::vector<Value>& values) {
    row.values.reserve(row.values.size() + values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!passed[i]) row.give_value(columns[i], std::move(values[i]));
    }
}

namespace {

// The items' values on each row of a projection. An item that reads a
// property of a node variable is read for all rows at once, resolving the
// property once; the others are evaluated when asked, row after row, so
// that an evaluation error surfaces where the row by row run meets it.
class ItemValues {
  public:
    ItemValues(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
               const std::vector<ResultRow>& rows)
        : executor_(executor), items_(items), read_(items.size()) {
        std::vector<NodeIndex> nodes;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto* access = items[i].expression.get_if<expr::PropertyAccess>();
            if (!access) continue;
            nodes.assign(rows.size(), kNoIndex);
            bool all_bound = true;
            for_each_index_counted(rows.size(), [&](uint64_t r) {
                // The node binding comes first, as in evaluate().
                const NodeIndex* node = rows[r].node_bindings.find(access->variable);
                if (node) {
                    nodes[r] = *node;
                } else {
                    all_bound = false;
                }
                return true;
            });
            if (!all_bound) continue;
            read_[i].resize(rows.size());
            NodeFieldReader(executor.graph(), access->property).read_many(nodes, read_[i].data());
        }
    }

    Value operator()(size_t i, size_t r, const ResultRow& row) const {
        if (!read_[i].empty()) return std::move(read_[i][r]);
        return executor_.evaluate(items_[i].expression, row);
    }

  private:
    const CypherExecutor& executor_;
    const std::vector<ProjectionItem>& items_;
    // Per item: the values read ahead (taken once each), or empty.
    mutable std::vector<std::vector<Value>> read_;
};

// Items without aggregates: every row keeps its bindings and gains the
// values of the items that pass no binding on. A DISTINCT keeps the first
// row of each key as the rows come, so no key outlives its row's turn.
ResultSet project_rows(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                       const ProjectionColumns& columns, bool distinct, ResultSet input) {
    std::vector<Value> values(items.size());
    std::vector<char> passed(items.size());
    const ItemValues item_value(executor, items, input.rows);
    FirstOfEachKey seen;
    std::string key;
    size_t kept = 0;
    for (size_t r = 0; r < input.rows.size(); ++r) {
        poll_cancellation();
        ResultRow& row = input.rows[r];
        key.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            passed[i] = passes_binding(columns, i, row);
            if (passed[i]) {
                if (distinct) append_binding_key(row, columns.names[i], key);
                continue;
            }
            values[i] = item_value(i, r, row);
            if (distinct) append_identity_key(items[i].expression, row, values[i], key);
        }
        if (distinct && !seen.first(key)) continue;
        give_item_values(row, columns.names, passed, values);
        if (kept != r) input.rows[kept] = std::move(row);
        ++kept;
    }
    input.rows.erase(input.rows.begin() + static_cast<std::ptrdiff_t>(kept), input.rows.end());
    input.columns = columns.names;
    return input;
}

}  // namespace

ResultSet project(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                  bool distinct, ResultSet input) {
    ProjectionColumns columns = projection_columns(items);
    if (!columns.any_aggregate) {
        return project_rows(executor, items, columns, distinct, std::move(input));
    }
    if (!columns.all_aggregate) {
        GroupedProjection grouped(executor, items, std::move(columns));
        for (const ResultRow& row : input.rows) grouped.add(row);
        return grouped.finish(distinct, false);
    }
    // Aggregates alone: one row, also over no rows (count 0).
    std::vector<const ResultRow*> all;
    all.reserve(input.rows.size());
    for (const ResultRow& row : input.rows) all.push_back(&row);
    const GroupRows rows(all);
    const ResultRow empty;
    ResultRow row;
    for (size_t i = 0; i < items.size(); ++i) {
        row.values.set(columns.names[i], executor.evaluate(items[i].expression, empty, &rows));
    }
    ResultSet out;
    out.columns = std::move(columns.names);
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
