// Following the connections of one type from the nodes of a selection level
// to the nodes at their other ends, grouped by the node they were reached
// from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/query/filter_types.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct TraverseRequest {
    std::string connection_type;
    std::optional<size_t> level_index;     // none: the last level
    std::optional<std::string> direction;  // none: both; else "outgoing" or "incoming"
    std::optional<ConditionMap> target_conditions;
    std::optional<ConditionMap> connection_conditions;
    std::optional<SortSpec> sort;
    std::optional<uint64_t> max_nodes;  // per source node
    // True: the result becomes a new last level. False: each group with a
    // parent in the source level is replaced by what its members reach.
    bool new_level = true;
};

// Runs one traversal on `selection`. Fails (value_error, before anything
// changes) on an unknown connection type, a level index past the last
// level, a source level without groups and an invalid direction, checked in
// this order. Records the Traverse operation on the level it writes; the plan
// step is the caller's.
void traverse_connections(const DirGraph& graph, CurrentSelection& selection,
                          const TraverseRequest& request);

}  // namespace tw
