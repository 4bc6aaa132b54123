// A query parsed and planned against an empty store, as a run plans it:
// what the planner's tests compare.
#pragma once

#include <string_view>

#include "graph/cypher/cypher_query.h"
#include "graph/cypher/parse/parser_cursor.h"

namespace tw::cypher {

inline CypherQuery planned(std::string_view text, const TextMap<Value>& params = {}) {
    static const DirGraph empty;
    CypherQuery query = parse_cypher(text);
    plan_query(query, empty, params);
    return query;
}

}  // namespace tw::cypher
