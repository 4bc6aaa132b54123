#include "graph/cypher/cypher_query.h"

#include "datatypes/errors.h"
#include "graph/cypher/executor/executor.h"
#include "graph/cypher/parser_cursor.h"
#include "graph/cypher/planner.h"
#include "graph/cypher/query_plan_text.h"

namespace tw::cypher {

PreparedQuery prepare_query(std::string_view text) {
    try {
        return PreparedQuery{parse_cypher(text)};
    } catch (const Error& error) {
        throw value_error(std::string("Cypher syntax error: ") + error.what());
    }
}

CypherOutcome run_query(const DirGraph& graph, PreparedQuery& prepared,
                        const TextMap<Value>& params) {
    optimize_query(prepared.query, graph, params);
    CypherOutcome outcome;
    if (prepared.query.explain) {
        outcome.plan_text = format_query_plan(prepared.query);
        return outcome;
    }
    try {
        outcome.result = CypherExecutor(graph, params).execute(prepared.query);
    } catch (const Error& error) {
        throw runtime_error(std::string("Cypher execution error: ") + error.what());
    }
    return outcome;
}

}  // namespace tw::cypher
