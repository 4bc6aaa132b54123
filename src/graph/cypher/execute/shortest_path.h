// p = shortestPath((a)-[:T*min..max {k: v}]->(b)): per incoming row, the
// fewest-hop walk from each start candidate to each end candidate along
// edges of the pattern's type, direction and property map within its hop
// bounds.
#pragma once

#include <memory>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

class RowLookups;

// The pattern of the clause's shortestPath, nullptr when it has none. Fails
// when the pattern is not one relationship between two nodes,
// (a)-[...]-(b).
const Pattern* shortest_path_pattern(const MatchClause& match);

// Fails, before the query runs, on the first MATCH or OPTIONAL MATCH of
// `clauses` whose shortestPath the search cannot run, so that a refusal
// leaves no write behind.
void check_shortest_paths(const std::vector<Clause>& clauses);

// The shortest paths of a clause whose path assignment is a shortestPath,
// searched one incoming row at a time; MATCH and OPTIONAL MATCH both go
// through it. The search's memory is kept from row to row.
class ShortestPaths {
  public:
    // Fails as shortest_path_pattern does. `lookups` (none: none) narrows
    // the start and end candidates of each row.
    ShortestPaths(const CypherExecutor& executor, const MatchClause& match,
                  const RowLookups* lookups = nullptr);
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
                            ResultSet input, const RowLookups* lookups = nullptr);

}  // namespace tw::cypher
