#include "graph/algorithms/degrees.h"

#include <optional>

namespace tw {
namespace {

uint64_t list_degree(const DirGraph& graph, NodeIndex n) {
    uint64_t degree = 0;
    for (EdgeIndex e = graph.first_out(n); e != kNoIndex; e = graph.next_out(e)) ++degree;
    for (EdgeIndex e = graph.first_in(n); e != kNoIndex; e = graph.next_in(e)) ++degree;
    return degree;
}

}  // namespace

ConnectionEnds::ConnectionEnds(const DirGraph& graph)
    : outgoing_(graph.adjacency(kAnyConnectionType, AdjacencyDirection::Outgoing)),
      incoming_(graph.adjacency(kAnyConnectionType, AdjacencyDirection::Incoming)) {}

std::vector<DegreeEntry> selection_degrees(const DirGraph& graph,
                                           const CurrentSelection& selection) {
    std::vector<DegreeEntry> entries;
    if (selection.levels.empty()) return entries;
    const SelectionLevel& level = selection.current_level();
    const size_t selected = level.node_count();
    entries.reserve(selected);
    // A few nodes walk their own lists; once the selection covers a good
    // part of the store, the snapshots pay for themselves.
    std::optional<ConnectionEnds> ends;
    if (selected >= graph.node_count() / 8 && graph.edge_count() > 0) ends.emplace(graph);
    for (const SelectionGroup& group : level.groups()) {
        for (NodeIndex n : group.nodes) {
            if (!graph.is_live(n)) continue;
            entries.push_back({n, ends ? ends->of(n) : list_degree(graph, n)});
        }
    }
    return entries;
}

}  // namespace tw
