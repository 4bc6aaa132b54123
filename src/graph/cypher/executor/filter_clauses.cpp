#include "graph/cypher/executor/clauses.h"

namespace tw::cypher {

ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate,
                      ResultSet input) {
    std::vector<ResultRow> kept;
    for (ResultRow& row : input.rows) {
        if (executor.evaluate_predicate(predicate, row)) kept.push_back(std::move(row));
    }
    input.rows = std::move(kept);
    return input;
}

ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    return filter_rows(executor, clause.as<Predicate>(), std::move(input));
}

}  // namespace tw::cypher
