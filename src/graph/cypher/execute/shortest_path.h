// p = shortestPath((a)-[:T*min..max]->(b)): per incoming row, the fewest-hop
// path from each start candidate to each end candidate along edges of the
// pattern's type and direction within its hop bounds.
#pragma once

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

ResultSet run_shortest_path(const CypherExecutor& executor, const MatchClause& match,
                            ResultSet input);

}  // namespace tw::cypher
