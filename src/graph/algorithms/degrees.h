// Connection counts of the nodes of the current selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct DegreeEntry {
    std::string title;  // title_text of the node
    uint64_t degree;
};

// One entry per node of the current level that names a live node, in the
// level's group order and each group's list order (repeats included). The
// degree counts every connection of the node, whatever its other end: each
// parallel edge, and a self-loop twice.
std::vector<DegreeEntry> selection_degrees(const DirGraph& graph,
                                           const CurrentSelection& selection);

}  // namespace tw
