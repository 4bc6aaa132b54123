// Whether a node list is one type's table read row by row: a level made by
// selecting one type usually is, and then its column cells can be read in
// storage order instead of looking every node up through its slot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/store/dir_graph.h"

namespace tw {

// The table whose live rows hold exactly `nodes`, in row order, if any.
std::optional<uint32_t> table_in_row_order(const DirGraph& graph, std::span<const NodeIndex> nodes);

// The node of table `t`'s first row when its rows hold the nodes first,
// first + 1, ... in order without a free row (a type loaded at once into an
// empty store): a node's row is then found from its index alone.
std::optional<NodeIndex> first_of_consecutive_rows(const DirGraph& graph, uint32_t t);

}  // namespace tw
