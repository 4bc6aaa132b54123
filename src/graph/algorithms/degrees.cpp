#include "graph/algorithms/degrees.h"

#include "graph/algorithms/node_info.h"

namespace tw {
namespace {

uint64_t list_degree(const DirGraph& graph, NodeIndex n) {
    uint64_t degree = 0;
    for (EdgeIndex e = graph.first_out(n); e != kNoIndex; e = graph.next_out(e)) ++degree;
    for (EdgeIndex e = graph.first_in(n); e != kNoIndex; e = graph.next_in(e)) ++degree;
    return degree;
}

// Every node's degree from one sequential pass over the edge slots: cheaper
// than chasing the lists once the selection covers a good part of the store.
std::vector<uint32_t> all_degrees(const DirGraph& graph) {
    std::vector<uint32_t> degrees(graph.node_slot_count(), 0);
    const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    for (EdgeIndex e = 0; e < edge_slots; ++e) {
        if (!graph.is_live_edge(e)) continue;
        ++degrees[graph.edge_source(e)];
        ++degrees[graph.edge_target(e)];
    }
    return degrees;
}

}  // namespace

std::vector<DegreeEntry> selection_degrees(const DirGraph& graph,
                                           const CurrentSelection& selection) {
    std::vector<DegreeEntry> entries;
    if (selection.levels.empty()) return entries;
    const SelectionLevel& level = selection.current_level();
    const size_t selected = level.node_count();
    entries.reserve(selected);
    std::vector<uint32_t> degrees;
    if (selected >= graph.node_count() / 8 && graph.edge_count() > 0) degrees = all_degrees(graph);
    for (const SelectionGroup& group : level.groups()) {
        for (NodeIndex n : group.nodes) {
            if (!graph.is_live(n)) continue;
            const uint64_t degree = degrees.empty() ? list_degree(graph, n) : degrees[n];
            entries.push_back({title_text(graph, n), degree});
        }
    }
    return entries;
}

}  // namespace tw
