#include "graph/query/expansion.h"

#include <cstdint>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/store/slot_bits.h"

namespace tw {
namespace {

// A hop either walks the connection lists of the frontier's nodes, whose
// edge slots lie scattered over memory, or reads every edge slot in order.
// One scattered read costs about as much as this many reads in order.
constexpr double kScatteredReadCost = 20.0;

// Whether the frontier's nodes, with the average 2E/N connections each,
// would cost more to walk than a scan.
bool scan_is_cheaper(const DirGraph& graph, size_t frontier) {
    const double nodes = graph.node_count() == 0 ? 1.0 : double(graph.node_count());
    const double visits = double(frontier) * 2.0 * double(graph.edge_count()) / nodes;
    return visits * kScatteredReadCost >= double(graph.edge_slot_count());
}

// Walks the lists until they have cost as much as a scan would, which a few
// hubs can do long before the average predicts; false when it stopped early.
bool hop_by_lists(const DirGraph& graph, std::vector<NodeIndex>& found, size_t begin, size_t end,
                  SlotBits& visited) {
    auto budget = static_cast<uint64_t>(double(graph.edge_slot_count()) / kScatteredReadCost);
    auto reach = [&](NodeIndex w) {
        if (visited.insert(w)) found.push_back(w);
        return budget-- > 0;
    };
    for (size_t i = begin; i < end; ++i) {
        const NodeIndex v = found[i];
        if (!graph.is_live(v)) continue;
        for (EdgeIndex e = graph.first_out(v); e != kNoIndex; e = graph.next_out(e)) {
            if (!reach(graph.edge_target(e))) return false;
        }
        for (EdgeIndex e = graph.first_in(v); e != kNoIndex; e = graph.next_in(e)) {
            if (!reach(graph.edge_source(e))) return false;
        }
    }
    return true;
}

// Finds the neighbours of every frontier node (those already walked too:
// their neighbours are visited and are not found again).
void hop_by_scan(const DirGraph& graph, std::vector<NodeIndex>& found, size_t begin, size_t end,
                 SlotBits& visited, SlotBits& frontier) {
    frontier.assign(graph.node_slot_count());
    for (size_t i = begin; i < end; ++i) {
        if (found[i] < graph.node_slot_count()) frontier.insert(found[i]);
    }
    const auto edges = static_cast<EdgeIndex>(graph.edge_slot_count());
    for (EdgeIndex e = 0; e < edges; ++e) {
        if (!graph.is_live_edge(e)) continue;
        const NodeIndex source = graph.edge_source(e);
        const NodeIndex target = graph.edge_target(e);
        const bool from_frontier = frontier.contains(source);
        const bool to_frontier = frontier.contains(target);
        if (!(from_frontier | to_frontier)) continue;
        if (from_frontier && visited.insert(target)) found.push_back(target);
        if (to_frontier && visited.insert(source)) found.push_back(source);
    }
}

}  // namespace

void expand_selection(const DirGraph& graph, CurrentSelection& selection, uint64_t hops) {
    SelectionLevel& level = selection.current_level();
    const size_t slots = graph.node_slot_count();
    SlotBits visited(slots);
    HashSet<NodeIndex> beyond_slots;  // stale indices a level may still hold
    std::vector<NodeIndex> found;
    found.reserve(level.node_count());
    for (const SelectionGroup& group : level.groups()) {
        for (NodeIndex n : group.nodes) {
            if (n < slots) {
                if (!visited.insert(n)) continue;
            } else if (!beyond_slots.insert(n).second) {
                continue;
            }
            found.push_back(n);
        }
    }

    // Each hop's nodes follow the previous hop's in `found`, so the frontier
    // is the range found since the last hop began.
    SlotBits frontier;
    size_t frontier_begin = 0;
    for (uint64_t hop = 0; hop < hops; ++hop) {
        const size_t frontier_end = found.size();
        if (scan_is_cheaper(graph, frontier_end - frontier_begin) ||
            !hop_by_lists(graph, found, frontier_begin, frontier_end, visited)) {
            hop_by_scan(graph, found, frontier_begin, frontier_end, visited, frontier);
        }
        if (found.size() == frontier_end) break;
        frontier_begin = frontier_end;
    }

    level.clear_groups();
    level.add_selection(std::nullopt, std::move(found));
    selection.chain_started = true;
}

}  // namespace tw
