// The results of calculate and count: one per node or per parent group,
// labelled by the node's or the parent's text title.
#pragma once

#include <optional>
#include <string>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct CalculationResult {
    std::optional<std::string> label;
    std::optional<std::string> error;  // the value is Null when set
    Value value;
    std::optional<NodeIndex> node;    // per-node results
    std::optional<NodeIndex> parent;  // group results
};

// The title of a live node when it is a String; none otherwise.
inline std::optional<std::string> text_title(const DirGraph& graph, std::optional<NodeIndex> node) {
    if (!node || !graph.is_live(*node)) return std::nullopt;
    const Value& title = graph.node_title(*node);
    if (title.kind() != ValueKind::String) return std::nullopt;
    return std::string(title.as_string());
}

}  // namespace tw
