// The selection-level steps of the chain besides filtering: sorting every
// group, cutting every group, and keeping the nodes with or without
// connections. None of them records a plan step.
#pragma once

#include <cstdint>
#include <optional>

#include "graph/query/filter_types.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Sorts every group of the current level and records Sort.
void sort_selection(const DirGraph& graph, CurrentSelection& selection, SortSpec sort);

// Keeps the first `max_per_group` nodes of every group; records nothing.
void limit_selection_groups(const DirGraph& graph, CurrentSelection& selection,
                            uint64_t max_per_group);

// Whether a node has no connection in either direction (a self-loop counts).
bool node_orphan_matches(const DirGraph& graph, NodeIndex n);

// Keeps the nodes whose orphan status equals `include_orphans` (vacant
// indices are dropped), then sorts and cuts each group; records
// Custom "filter_orphans(include=...)" and then Sort when given.
void filter_orphans_in_selection(const DirGraph& graph, CurrentSelection& selection,
                                 bool include_orphans, std::optional<SortSpec> sort,
                                 std::optional<uint64_t> max_nodes);

}  // namespace tw
