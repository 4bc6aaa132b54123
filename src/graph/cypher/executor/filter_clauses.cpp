#include "graph/cypher/executor/clauses.h"

namespace tw::cypher {

ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate, ResultSet input) {
    // Kept rows move down in place, in order.
    size_t kept = 0;
    for (ResultRow& row : input.rows) {
        if (!executor.evaluate_predicate(predicate, row)) continue;
        if (&row != &input.rows[kept]) input.rows[kept] = std::move(row);
        ++kept;
    }
    input.rows.erase(input.rows.begin() + static_cast<std::ptrdiff_t>(kept), input.rows.end());
    return input;
}

ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    return filter_rows(executor, clause.as<Predicate>(), std::move(input));
}

}  // namespace tw::cypher
