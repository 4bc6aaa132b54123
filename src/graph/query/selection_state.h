// The text of get_selection(): every level of a selection with its recorded
// operations and its groups, for people to read.
#pragma once

#include <string>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Reads the store only for the parents' types and titles and for the type of
// each group's first node; indices naming no live node are tolerated.
std::string format_selection_state(const DirGraph& graph, const CurrentSelection& selection);

}  // namespace tw
