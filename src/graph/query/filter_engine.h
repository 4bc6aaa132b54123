// The filter engine of the query chain: narrowing node lists and the current
// selection level by conditions, then sorting and cutting each group.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/query/filter_types.h"
#include "graph/query/node_filter.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The nodes of `nodes` that pass every condition, in their order; vacant and
// out-of-range indices are dropped.
std::vector<NodeIndex> filter_nodes_by_conditions(const DirGraph& graph,
                                                  const std::vector<NodeIndex>& nodes,
                                                  const ConditionMap& conditions);

// Filter (when `filter` is given), then sort (when `sort` is), then keep the
// first `max_nodes`. Without a filter the indices stay as given, invalid
// ones included. Callers that process many lists with one condition map
// build the NodeFilter once.
std::vector<NodeIndex> process_node_list(const DirGraph& graph, std::vector<NodeIndex> nodes,
                                         const NodeFilter* filter, const SortSpec* sort,
                                         std::optional<uint64_t> max_nodes);
std::vector<NodeIndex> process_node_list(const DirGraph& graph, std::vector<NodeIndex> nodes,
                                         const ConditionMap* conditions, const SortSpec* sort,
                                         std::optional<uint64_t> max_nodes);

// Filters, sorts and cuts every group of the current level (or, under the
// whole-graph rule, all live nodes), drops the groups left empty and records
// Filter, then Sort when given, on the level. Records no plan step.
void filter_selection(const DirGraph& graph, CurrentSelection& selection, ConditionMap conditions,
                      std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes);

}  // namespace tw
