// D3 node-link JSON: a "nodes" array of node objects and a "links" array in
// which each link names its ends by their places in "nodes".
#pragma once

#include "graph/io/export_entry.h"
#include "graph/io/export_text.h"

namespace tw {

void export_d3_json(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink);

}  // namespace tw
