// UNWIND: one row per item of a list (list text, read by the one reader
// that inverts the list writer), or one row with the value itself when it
// is no list.
#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/list_text.h"

namespace tw::cypher {
namespace {

bool is_list_text(const Value& value) {
    if (value.kind() != ValueKind::String) return false;
    const std::string_view text = value.as_string();
    return !text.empty() && text.front() == '[' && text.back() == ']';
}

}  // namespace

ResultSet run_unwind(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& unwind = clause.as<UnwindClause>();
    ResultSet out;
    out.columns = std::move(input.columns);
    for (const ResultRow& row : input.rows) {
        Value value = executor.evaluate(unwind.expression, row);
        if (!is_list_text(value)) {
            out.rows.push_back(row);
            out.rows.back().give_value(unwind.alias, std::move(value));
            continue;
        }
        for (Value& item : parse_list_string(value)) {
            poll_cancellation();
            out.rows.push_back(row);
            out.rows.back().give_value(unwind.alias, std::move(item));
        }
    }
    return out;
}

}  // namespace tw::cypher
