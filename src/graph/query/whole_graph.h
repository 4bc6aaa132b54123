// The whole-graph rule of the query chain: an untouched, empty current level
// stands for every live node of the store, in ascending index order, as one
// group without parent. Once the chain has recorded a plan step or run a step
// that records none, an empty level is an empty selection. The filters and
// the read-outs both ask this one rule.
#pragma once

#include <vector>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The current level holds no entry (stale ones count), no plan step is
// recorded and no chain step has run since the selection was made or cleared.
inline bool whole_graph_rule_applies(const CurrentSelection& selection) noexcept {
    return selection.execution_plan.empty() && !selection.chain_started &&
           (selection.levels.empty() || selection.levels.back().node_count() == 0);
}

inline std::vector<NodeIndex> all_live_nodes(const DirGraph& graph) {
    std::vector<NodeIndex> nodes;
    nodes.reserve(graph.node_count());
    const auto slots = static_cast<NodeIndex>(graph.node_slot_count());
    for (NodeIndex n = 0; n < slots; ++n) {
        if (graph.is_live(n)) nodes.push_back(n);
    }
    return nodes;
}

}  // namespace tw
