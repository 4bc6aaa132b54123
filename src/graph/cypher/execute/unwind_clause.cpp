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

bool unwind_value(const UnwindClause& unwind, Value value, const ResultRow& row, RowSink& sink) {
    ResultRow out = row;
    if (!is_list_text(value)) {
        out.give_value(unwind.alias, std::move(value));
        return sink.take(out);
    }
    for (Value& item : parse_list_string(value)) {
        poll_cancellation();
        out.give_value(unwind.alias, std::move(item));
        if (!sink.take(out)) return false;
    }
    return true;
}

ResultSet run_unwind(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& unwind = clause.as<UnwindClause>();
    ResultSet out;
    out.columns = std::move(input.columns);
    KeepRows keep(out.rows);
    for (const ResultRow& row : input.rows) {
        unwind_value(unwind, executor.evaluate(unwind.expression, row), row, keep);
    }
    return out;
}

}  // namespace tw::cypher
