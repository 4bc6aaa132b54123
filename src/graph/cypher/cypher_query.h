// One Cypher call from text to result: parse, plan, then explain or run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/hash_map.h"
#include "graph/cypher/executor/result_row.h"
#include "graph/cypher/query_tree.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

struct PreparedQuery {
    CypherQuery query;
};

// Parses the text; a value error "Cypher syntax error: {}" when it does not parse.
PreparedQuery prepare_query(std::string_view text);

struct CypherOutcome {
    std::optional<std::string> plan_text;  // EXPLAIN: the plan, nothing ran
    QueryResult result;
};

// Plans and runs the query read-only; a runtime error
// "Cypher execution error: {}" when the run fails.
CypherOutcome run_query(const DirGraph& graph, PreparedQuery& prepared,
                        const TextMap<Value>& params);

}  // namespace tw::cypher
