#include "graph/algorithms/components.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "datatypes/cancellation.h"
#include "graph/store/adjacency_cache.h"

namespace tw {
namespace {

// Joins the sets of a and b, where every parent is at most its child and a
// root is its own parent. Both ends climb towards their roots, the one
// whose parent is higher moving first and being spliced onto the other's
// lower parent on the way; the climb stops at a shared parent or by hanging
// the higher root below the other side's parent. Splicing flattens the
// paths as well as halving would, with no rank to keep.
inline void join_below_lowest(NodeIndex* up, NodeIndex a, NodeIndex b) noexcept {
    while (up[a] != up[b]) {
        if (up[a] < up[b]) std::swap(a, b);
        // up[a] > up[b]: a moves.
        const NodeIndex next = up[a];
        up[a] = up[b];
        if (next == a) return;
        a = next;
    }
}

// How many edge slots ahead the joins ask for the parents they will read.
constexpr EdgeIndex kJoinAhead = 16;

// Depth-first walk over `adjacency` from `start` with an explicit stack (the
// store's size is user input): `enter(n)` as a node is first reached, and
// `leave(n)` once every node first reached from it has been left. `seen`
// holds the marks, set by the walk. Every edge tried and every node left
// counts as work.
template <class Enter, class Leave>
void depth_first(const AdjacencySnapshot& adjacency, NodeIndex start, std::vector<uint8_t>& seen,
                 std::vector<std::pair<NodeIndex, uint32_t>>& stack, Enter&& enter, Leave&& leave) {
    seen[start] = 1;
    enter(start);
    stack.assign(1, {start, 0});
    while (!stack.empty()) {
        poll_cancellation();
        auto& [node, tried] = stack.back();
        const auto neighbours = adjacency.neighbours(node);
        if (tried == neighbours.size()) {
            leave(node);
            stack.pop_back();
            continue;
        }
        const NodeIndex m = neighbours[tried++];
        if (seen[m]) continue;
        seen[m] = 1;
        enter(m);
        stack.push_back({m, 0});
    }
}

}  // namespace

// Union-find where every set hangs below its lowest node index: a link or
// a splice only ever points a node at a lower one. So a root is its
// component's first node, and one ascending pass settles every node's root,
// as its parent has settled before it.
//
// The joins take the connections node by node from the outgoing view the
// other algorithms share when there is one (each set then grows from low
// indices up and the paths stay short), else in edge slot order. A pass over
// the slots reads them in storage order, several times cheaper per edge
// than walking the lists; counted as a sixteenth of such a walk, the second
// call since the last edge change builds the view.
ComponentList weakly_connected_components(const DirGraph& graph) {
    if (graph.node_count() == 0) return {};
    const auto slots = static_cast<NodeIndex>(graph.node_slot_count());
    std::vector<NodeIndex> parent(slots);
    std::iota(parent.begin(), parent.end(), NodeIndex(0));
    NodeIndex* up = parent.data();
    const auto outgoing =
        graph.adjacency_if_worth_it(kAnyConnectionType, true, graph.edge_count() / 16);
    if (outgoing) {
        // Nodes added since the view was built have no connections yet.
        for (NodeIndex n = 0; n < slots; ++n) {
            const auto neighbours = outgoing->neighbours(n);
            poll_cancellation(
                static_cast<uint32_t>(std::min<size_t>(neighbours.size() + 1, kWorkUnitsPerCheck)));
            for (NodeIndex m : neighbours) join_below_lowest(up, n, m);
        }
    } else {
        // Edge order scatters the joins: ask for both parents ahead.
        const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
        for (EdgeIndex e = 0; e < edge_slots; ++e) {
            poll_cancellation_at(e);
            if (e + kJoinAhead < edge_slots && graph.is_live_edge(e + kJoinAhead)) {
                __builtin_prefetch(up + graph.edge_source(e + kJoinAhead));
                __builtin_prefetch(up + graph.edge_target(e + kJoinAhead));
            }
            if (graph.is_live_edge(e)) {
                join_below_lowest(up, graph.edge_source(e), graph.edge_target(e));
            }
        }
    }
    // The roots in ascending index, each live node's root, and each root's
    // size, which then becomes the root's next write position.
    std::vector<NodeIndex> roots;
    std::vector<uint32_t> size_of(slots, 0);
    for_each_index_counted(slots, [&](uint64_t slot) {
        const auto n = static_cast<NodeIndex>(slot);
        if (!graph.is_live(n)) return true;
        const NodeIndex r = up[n] = up[up[n]];
        if (r == n) roots.push_back(n);
        ++size_of[r];
        return true;
    });
    std::stable_sort(roots.begin(), roots.end(),
                     [&](NodeIndex a, NodeIndex b) { return size_of[a] > size_of[b]; });
    std::vector<size_t> ends;
    ends.reserve(roots.size());
    uint32_t position = 0;
    for (NodeIndex r : roots) {
        const uint32_t size = size_of[r];
        size_of[r] = position;
        position += size;
        ends.push_back(position);
    }
    std::vector<NodeIndex> nodes(position);
    for_each_index_counted(slots, [&](uint64_t slot) {
        const auto n = static_cast<NodeIndex>(slot);
        if (graph.is_live(n)) nodes[size_of[up[n]]++] = n;
        return true;
    });
    return ComponentList(std::move(nodes), std::move(ends));
}

// Two depth-first passes: the first, against edge directions, lists the nodes
// as it leaves them; the second, along edge directions, starts from the node
// left last that it has not reached yet, and what each of its walks reaches
// first is one component.
ComponentList strongly_connected_components(const DirGraph& graph) {
    ComponentList out;
    const size_t slots = graph.node_slot_count();
    if (graph.node_count() == 0) return out;
    const auto backward = graph.adjacency(kAnyConnectionType, AdjacencyDirection::Incoming);
    const auto forward = graph.adjacency(kAnyConnectionType, AdjacencyDirection::Outgoing);
    std::vector<uint8_t> seen(slots, 0);
    std::vector<std::pair<NodeIndex, uint32_t>> stack;
    std::vector<NodeIndex> finished;
    finished.reserve(graph.node_count());
    for (NodeIndex n = 0; n < slots; ++n) {
        if (!graph.is_live(n) || seen[n]) continue;
        depth_first(
            *backward, n, seen, stack, [](NodeIndex) {},
            [&](NodeIndex m) { finished.push_back(m); });
    }
    std::fill(seen.begin(), seen.end(), 0);
    out.reserve_nodes(finished.size());
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (seen[*it]) continue;
        depth_first(
            *forward, *it, seen, stack, [&](NodeIndex m) { out.push(m); }, [](NodeIndex) {});
        out.close();
    }
    return out;
}

}  // namespace tw
