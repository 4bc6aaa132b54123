#include "graph/expansion.h"

#include <vector>

#include "datatypes/hash_map.h"

namespace tw {

void expand_selection(const DirGraph& graph, CurrentSelection& selection, uint64_t hops) {
    SelectionLevel& level = selection.current_level();
    const size_t slots = graph.node_slot_count();
    std::vector<bool> visited(slots);
    HashSet<NodeIndex> beyond_slots;  // stale indices a level may still hold
    std::vector<NodeIndex> found;
    found.reserve(level.node_count());
    for (const SelectionGroup& group : level.groups()) {
        for (NodeIndex n : group.nodes) {
            if (n < slots) {
                if (visited[n]) continue;
                visited[n] = true;
            } else if (!beyond_slots.insert(n).second) {
                continue;
            }
            found.push_back(n);
        }
    }

    // Each hop's nodes follow the previous hop's in `found`, so the frontier
    // is the range found since the last hop began.
    size_t frontier_begin = 0;
    for (uint64_t hop = 0; hop < hops; ++hop) {
        const size_t frontier_end = found.size();
        for (size_t i = frontier_begin; i < frontier_end; ++i) {
            const NodeIndex v = found[i];
            if (!graph.is_live(v)) continue;
            graph.for_each_neighbour(v, [&](NodeIndex w) {
                if (visited[w]) return;
                visited[w] = true;
                found.push_back(w);
            });
        }
        if (found.size() == frontier_end) break;
        frontier_begin = frontier_end;
    }

    level.clear_groups();
    level.add_selection(std::nullopt, std::move(found));
    selection.chain_started = true;
}

}  // namespace tw
