// UNION and UNION ALL: the left rows, then the right-hand query's rows
// under the same column names; without ALL, rows whose values read the
// same, column by column, are kept once.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/first_of_each_key.h"
#include "graph/cypher/execute/key_parts.h"
#include "graph/cypher/execute/union_columns.h"

namespace tw::cypher {
namespace {

const Value kNull;

bool same_column_names(std::vector<std::string> left, std::vector<std::string> right) {
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

// The key of one row, in `key`: the texts of what it shows under the
// columns, one part each (key_parts.h), so that no two different rows share
// a key. `value_in(c)` gives what the row shows under columns[c].
template <class ValueIn>
std::string_view row_dedup_key(size_t column_count, ValueIn&& value_in, std::string& key) {
    key.clear();
    for (size_t c = 0; c < column_count; ++c) append_text_part(value_in(c), key);
    return key;
}

// Where each of `columns` stands among the right-hand result's columns.
std::vector<std::optional<size_t>> positions_in(const QueryResult& right,
                                                const std::vector<std::string>& columns) {
    std::vector<std::optional<size_t>> positions;
    for (const std::string& column : columns) {
        const auto found = std::find(right.columns.begin(), right.columns.end(), column);
        positions.push_back(found == right.columns.end()
                                ? std::nullopt
                                : std::optional<size_t>(found - right.columns.begin()));
    }
    return positions;
}

}  // namespace

ResultSet run_union(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& union_clause = clause.as<UnionClause>();
    QueryResult right = executor.execute(*union_clause.query);
    if (!input.columns.empty() && !right.columns.empty() &&
        !same_column_names(input.columns, right.columns)) {
        fail(kUnionColumnsDiffer);
    }
    ResultSet out;
    out.columns = input.columns.empty() ? right.columns : std::move(input.columns);
    // Room for every row up front, the left rows moved in a chunk at a
    // time: growing an array of millions of rows would move them all in one
    // step that no check can break.
    out.rows.reserve(input.rows.size() + right.row_count());
    const size_t column_count = out.columns.size();
    FirstOfEachKey seen;
    std::string key;
    for_each_index_counted(input.rows.size(), [&](uint64_t r) {
        ResultRow& row = input.rows[r];
        if (union_clause.all ||
            seen.first(row_dedup_key(
                column_count,
                [&](size_t c) { return column_value(executor.graph(), row, out.columns[c]); },
                key))) {
            out.rows.push_back(std::move(row));
        }
        return true;
    });
    std::vector<ResultRow>().swap(input.rows);
    // A right-hand row already seen is never made: fewer rows to build, and
    // fewer to free when Ctrl-C stops the call.
    const std::vector<std::optional<size_t>> right_position = positions_in(right, out.columns);
    for_each_index_counted(right.row_count(), [&](uint64_t r) {
        if (!union_clause.all) {
            const std::string_view right_key = row_dedup_key(
                column_count,
                [&](size_t c) -> const Value& {
                    return right_position[c] ? right.cells[*right_position[c]][r] : kNull;
                },
                key);
            if (!seen.first(right_key)) return true;
        }
        ResultRow row;
        row.values.reserve(right.columns.size());
        for (size_t c = 0; c < right.columns.size(); ++c) {
            row.values.set(right.columns[c], std::move(right.cells[c][r]));
        }
        out.rows.push_back(std::move(row));
        return true;
    });
    return out;
}

}  // namespace tw::cypher
