// The short description of a node that algorithm results carry.
#pragma once

#include <optional>
#include <string>

#include "graph/store/dir_graph.h"

namespace tw {

struct NodeInfo {
    std::string node_type;
    std::string title;  // see title_text
    Value id;
};

// The title as text: a String title as it is, any other title as its debug
// text ("Int64(7)", "Null").
std::string title_text(const DirGraph& graph, NodeIndex n);

// Nothing for an index naming no live node.
std::optional<NodeInfo> node_info(const DirGraph& graph, NodeIndex n);

}  // namespace tw
