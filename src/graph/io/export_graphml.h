// GraphML 1.0: a node element per exported node (type, title, id and its
// properties as one JSON object text) and an edge element per connection
// between two exported nodes.
#pragma once

#include "graph/io/export_entry.h"
#include "graph/io/export_text.h"

namespace tw {

void export_graphml(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink);

}  // namespace tw
