// The results of calculate and count: one per node or per parent group,
// labelled by the node's or the parent's text title.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The title of a live node when it is a String, viewed in the store; none
// otherwise.
inline std::optional<std::string_view> text_title_view(const DirGraph& graph,
                                                       std::optional<NodeIndex> node) {
    if (!node || !graph.is_live(*node)) return std::nullopt;
    const Value& title = graph.node_title(*node);
    if (title.kind() != ValueKind::String) return std::nullopt;
    return title.as_string();
}

// The title of a live node when it is a String; none otherwise.
inline std::optional<std::string> text_title(const DirGraph& graph, std::optional<NodeIndex> node) {
    const auto title = text_title_view(graph, node);
    return title ? std::optional<std::string>(*title) : std::nullopt;
}

// The successful results of an aggregate per parent group, a value and the
// group's parent each: a million groups must not cost a million label
// copies. The labels are the parents' titles, read from `graph` (which
// must outlive this) when the results are handed out.
struct GroupValue {
    Value value;
    std::optional<NodeIndex> parent;
};
struct GroupValues {
    const DirGraph* graph = nullptr;
    std::vector<GroupValue> values;

    std::optional<std::string_view> label(const GroupValue& entry) const {
        return text_title_view(*graph, entry.parent);
    }
};

}  // namespace tw
