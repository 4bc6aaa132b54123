// count(): the nodes of one selection level, as one number or per parent
// group, optionally stored on the nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graph/query/calculation_results.h"
#include "graph/query/graph_record.h"

namespace tw {

struct CountRequest {
    std::optional<size_t> level_index;    // none: the last level
    std::optional<bool> group_by_parent;  // none: grouped when there are two levels or more
    std::optional<std::string> store_as;
    bool keep_selection = false;
};

// Ungrouped: the level's entry count (stale entries included). Grouped: one
// result per group of the level, labelled by the parent's text title.
// With store_as: the returned record, whose history ends with the "count"
// report; grouped counts go to the parents, an ungrouped count to every
// live node of the level. Fails (value_error) with "No valid level found at
// index {}", "No valid nodes found to store '{}' count values." or "Failed
// to update node properties: {}".
using CountOutcome = std::variant<uint64_t, std::vector<CalculationResult>, GraphRecord>;
CountOutcome count_step(GraphRecord& receiver, const CountRequest& request);

}  // namespace tw
