// Loading one node type from a converted DataFrame: the type check against
// the recorded metadata, the create-or-update decision per row, and the load
// report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datatypes/column_store.h"
#include "graph/load/node_batch.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

struct NodeLoadSpec {
    std::string node_type;
    std::string id_field;
    std::optional<std::string> title_field;  // none: the id column titles new nodes
    std::optional<std::string> conflict_handling;
};

// The refusals of check_node_load that the names of the frame's columns
// decide, in its order: an id column missing ("Column '{}' not found in
// DataFrame. Available columns: [{}]"), an empty node type, a title column
// missing ("Column '{}' not found"); all value_error.
void check_node_columns(const std::vector<std::string>& columns, const NodeLoadSpec& spec);

// Everything that can refuse a load, checked before anything changes (so a
// refused load leaves the store as it was). Returns the conflict mode.
ConflictHandling check_node_load(const ColumnStore& store, const NodeLoadSpec& spec);

// Loads the rows of `store` (consumed: its cells move into the graph). A row
// whose id was already created by an earlier row of the same load updates
// that node, so one load never makes two nodes of one type with one id.
// Throws value_error for the failures of check_node_load.
NodeOperationReport load_nodes(DirGraph& graph, ColumnStore store, const NodeLoadSpec& spec);

}  // namespace tw
