#include "graph/algorithms/degrees.h"

#include <optional>

#include "datatypes/cancellation.h"

namespace tw {
namespace {

uint64_t list_degree(const DirGraph& graph, NodeIndex n) {
    uint64_t degree = 0;
    for (EdgeIndex e = graph.first_out(n); e != kNoIndex; e = graph.next_out(e)) ++degree;
    for (EdgeIndex e = graph.first_in(n); e != kNoIndex; e = graph.next_in(e)) ++degree;
    return degree;
}

}  // namespace

ConnectionEnds::ConnectionEnds(const DirGraph& graph) {
    // Counted as a sixteenth of a walk over the lists: the first count since
    // the last edge change passes over the edges, the second builds the views
    // that the counts after it read.
    outgoing_ = graph.adjacency_if_worth_it(kAnyConnectionType, true, graph.edge_count() / 16);
    if (outgoing_) {
        incoming_ = graph.adjacency(kAnyConnectionType, AdjacencyDirection::Incoming);
        return;
    }
    counted_.assign(graph.node_slot_count(), 0);
    uint64_t* counts = counted_.data();
    const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    for (EdgeIndex e = 0; e < edge_slots; ++e) {
        poll_cancellation_at(e);
        if (!graph.is_live_edge(e)) continue;
        ++counts[graph.edge_source(e)];
        ++counts[graph.edge_target(e)];
    }
}

std::vector<DegreeEntry> selection_degrees(const DirGraph& graph,
                                           const CurrentSelection& selection) {
    std::vector<DegreeEntry> entries;
    if (selection.levels.empty()) return entries;
    const SelectionLevel& level = selection.current_level();
    const size_t selected = level.node_count();
    entries.reserve(selected);
    // A few nodes walk their own lists; once the selection covers a good
    // part of the store, counting every node's ends at once pays for itself.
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
