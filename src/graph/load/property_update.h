// Writing one property onto many nodes in one batch: the path every caller
// takes that stores given or computed values on existing nodes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

// A node index (none: a group without a parent node, passed over) and the
// value to store on it.
using PropertyUpdates = std::vector<std::pair<std::optional<NodeIndex>, Value>>;

// Sets `property` on the live node of each entry, in order (a node listed
// twice keeps the later value; Null is stored, not removed), records the
// property's type for every node type touched, and keeps the property and
// composite indexes current. Stale indices are reported, not fatal. Returns
// the report without adding it to any history; value_error "No nodes to
// update" when `updates` is empty.
NodeOperationReport update_node_properties(DirGraph& graph, const PropertyUpdates& updates,
                                           const std::string& property);

}  // namespace tw
