// CSV: a node table (id, type, title) and an edge table (source, target,
// type), both keyed by node index. Ids and properties are not part of this
// format's export.
#pragma once

#include "graph/io/export_entry.h"
#include "graph/io/export_text.h"

namespace tw {

void export_csv_nodes(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink);
void export_csv_edges(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink);

}  // namespace tw
