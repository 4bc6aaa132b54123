// p = shortestPath((a)-[:T*min..max]->(b)): per incoming row, the fewest-hop
// walk from each start candidate to each end candidate along edges of the
// pattern's type and direction within its hop bounds.
#pragma once

#include <memory>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// The shortest paths of a clause whose path assignment is a shortestPath,
// searched one incoming row at a time; MATCH and OPTIONAL MATCH both go
// through it. The search's memory is kept from row to row.
class ShortestPaths {
  public:
    // Fails when the assignment's pattern is not (a)-[...]-(b).
    ShortestPaths(const CypherExecutor& executor, const MatchClause& match);
    ~ShortestPaths();
    ShortestPaths(const ShortestPaths&) = delete;
    ShortestPaths& operator=(const ShortestPaths&) = delete;

    // Appends to `out` one row per path found for `row`: the row with the
    // path and its ends bound. None when the row holds an end as null.
    void extend(const ResultRow& row, std::vector<ResultRow>& out);

  private:
    class Search;
    std::unique_ptr<Search> search_;
};

ResultSet run_shortest_path(const CypherExecutor& executor, const MatchClause& match,
                            ResultSet input);

}  // namespace tw::cypher
