// The node a MERGE of one node element finds for a row: the first node of
// the element's type, in the order of the type's list, that holds every key
// of its map strictly (Int64 1 is not Float64 1.0, a missing property holds
// nothing). An id names at most one node, the one CREATE's id check would
// collide with; a property that has an index names the only nodes that can
// hold its value, since the index files values by that same strict
// equality; without either the type's list is walked.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// Used for every row of one MERGE clause, whose node creations file each
// new node in its type's indexes at once: a row then finds what the rows
// before it created, as the walk of the list would.
class MergeNodeSearch {
  public:
    explicit MergeNodeSearch(const CypherExecutor& executor) : executor_(executor) {}

    std::optional<NodeIndex> find(const CreateNodePattern& node, const ResultRow& row);

  private:
    // Of several nodes of `type`, the one that comes first in its list.
    NodeIndex first_in_list(NameId type, std::span<const NodeIndex> nodes);

    const CypherExecutor& executor_;
    // Where each node stands in the list of `listed_type_`, by node index,
    // for the list's first `placed_` entries: a list only grows at its end
    // while the clause runs, so the places are worked out once.
    NameId listed_type_ = kNoIndex;
    std::vector<uint32_t> place_;
    size_t placed_ = 0;
};

}  // namespace tw::cypher
