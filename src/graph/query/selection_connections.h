// Turning the parent-child groups of the current selection level into
// stored connections from each parent to each node of its group.
#pragma once

#include <string>

#include "graph/load/node_batch.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

// Writes the connections through a connection batch under `mode` and
// registers the connection type with the node types of the first live
// parent and the first live child met. Groups without a parent are passed
// over; a pair with an end that names no live node is reported and skipped.
// A current level without groups returns an empty report at once. Fails
// (value_error) when a found node type is unknown to the store, before
// anything is written. Ctrl-C stops it (Cancelled) only while it reads the
// level: once the first connection is written it runs to its end, and the
// connection type is registered before that.
ConnectionOperationReport selection_to_new_connections(DirGraph& graph,
                                                       const CurrentSelection& selection,
                                                       const std::string& connection_type,
                                                       ConflictHandling mode);

}  // namespace tw
