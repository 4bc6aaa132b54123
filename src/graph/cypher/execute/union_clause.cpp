// UNION and UNION ALL: the left rows, then the right-hand query's rows
// under the same column names; without ALL, rows whose values read the
// same, column by column, are kept once.
#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/first_of_each_key.h"

namespace tw::cypher {
namespace {

bool same_column_names(std::vector<std::string> left, std::vector<std::string> right) {
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

// The texts of the row's values under the columns, each after its length
// so that no two different rows share a key.
std::string row_dedup_key(const ResultRow& row, const std::vector<std::string>& columns) {
    std::string key;
    for (const std::string& column : columns) {
        const Value* value = row.values.find(column);
        const std::string text = value ? value_to_string(*value) : value_to_string(Value::null());
        key += std::to_string(text.size());
        key += ':';
        key += text;
    }
    return key;
}

}  // namespace

ResultSet run_union(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& union_clause = clause.as<UnionClause>();
    QueryResult right = executor.execute(*union_clause.query);
    if (!input.columns.empty() && !right.columns.empty() &&
        !same_column_names(input.columns, right.columns)) {
        fail("All sub queries in an UNION must have the same column names");
    }
    ResultSet out;
    out.columns = input.columns.empty() ? right.columns : std::move(input.columns);
    out.rows = std::move(input.rows);
    out.rows.reserve(out.rows.size() + right.row_count());
    for_each_index_counted(right.row_count(), [&](uint64_t r) {
        ResultRow row;
        row.values.reserve(right.columns.size());
        for (size_t c = 0; c < right.columns.size(); ++c) {
            row.values.set(right.columns[c], std::move(right.cells[c][r]));
        }
        out.rows.push_back(std::move(row));
        return true;
    });
    if (!union_clause.all) {
        keep_first_of_each_key(out.rows,
                               [&](size_t r) { return row_dedup_key(out.rows[r], out.columns); });
    }
    return out;
}

}  // namespace tw::cypher
