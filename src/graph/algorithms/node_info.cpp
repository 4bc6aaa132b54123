/*
 * Builds the description of a node that results carry: nothing for an index without a live node,
 * else its type name, title text and id.
 */
#include "graph/algorithms/node_info.h"

#include "datatypes/value_ops.h"

namespace tw {

std::string title_text(const DirGraph& graph, NodeIndex n) {
    const Value& title = graph.node_title(n);
    if (title.kind() == ValueKind::String) return std::string(title.as_string());
    return debug_text(title);
}

std::optional<NodeInfo> node_info(const DirGraph& graph, NodeIndex n) {
    if (!graph.is_live(n)) return std::nullopt;
    return NodeInfo{graph.node_type_name(n), title_text(graph, n), graph.node_id(n)};
}

}  // namespace tw
