// GEXF 1.2draft: a node element per exported node, labelled with its title
// and carrying its type and title as attribute values, and an edge element
// per connection between two exported nodes carrying its type. Ids, node
// properties and connection properties are not part of this format's export.
#pragma once

#include "graph/io/export_entry.h"
#include "graph/io/export_text.h"

namespace tw {

void export_gexf(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink);

}  // namespace tw
