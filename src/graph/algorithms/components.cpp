#include "graph/algorithms/components.h"

#include <algorithm>
#include <memory>

#include "datatypes/cancellation.h"
#include "graph/store/adjacency_cache.h"

namespace tw {
namespace {

// Union by rank with path halving, over node slots.
class DisjointSets {
  public:
    explicit DisjointSets(size_t slots) : parent_(slots), rank_(slots, 0) {
        for (size_t i = 0; i < slots; ++i) parent_[i] = NodeIndex(i);
    }
    NodeIndex find(NodeIndex x) noexcept {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void unite(NodeIndex a, NodeIndex b) noexcept {
        NodeIndex ra = find(a);
        NodeIndex rb = find(b);
        if (ra == rb) return;
        if (rank_[ra] < rank_[rb]) std::swap(ra, rb);
        parent_[rb] = ra;
        if (rank_[ra] == rank_[rb]) ++rank_[ra];
    }

  private:
    std::vector<NodeIndex> parent_;
    std::vector<uint8_t> rank_;
};

// Depth-first walk over `adjacency` from `start` with an explicit stack (the
// store's size is user input): `enter(n)` as a node is first reached, and
// `leave(n)` once every node first reached from it has been left. `seen`
// holds the marks, set by the walk.
template <class Enter, class Leave>
void depth_first(const AdjacencySnapshot& adjacency, NodeIndex start, std::vector<uint8_t>& seen,
                 std::vector<std::pair<NodeIndex, uint32_t>>& stack, Enter&& enter, Leave&& leave) {
    seen[start] = 1;
    enter(start);
    stack.assign(1, {start, 0});
    while (!stack.empty()) {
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
        poll_cancellation();
        stack.push_back({m, 0});
    }
}

}  // namespace

ComponentList weakly_connected_components(const DirGraph& graph) {
    const size_t slots = graph.node_slot_count();
    if (graph.node_count() == 0) return {};
    DisjointSets sets(slots);
    const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    // In blocks, so that the edge loop itself stays as tight as without polls.
    for (EdgeIndex block = 0; block < edge_slots; block += kWorkUnitsPerCheck) {
        poll_cancellation(kWorkUnitsPerCheck);
        const EdgeIndex end = std::min<EdgeIndex>(edge_slots, block + kWorkUnitsPerCheck);
        for (EdgeIndex e = block; e < end; ++e) {
            if (graph.is_live_edge(e)) sets.unite(graph.edge_source(e), graph.edge_target(e));
        }
    }
    // Each live node's root, the size of each root's component, and the
    // roots in the order of their lowest node index.
    std::vector<NodeIndex> root_of(slots, kNoIndex);
    std::vector<size_t> size_of(slots, 0);
    std::vector<NodeIndex> roots;
    for (NodeIndex n = 0; n < slots; ++n) {
        if (!graph.is_live(n)) continue;
        const NodeIndex r = sets.find(n);
        root_of[n] = r;
        if (size_of[r]++ == 0) roots.push_back(r);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [&](NodeIndex a, NodeIndex b) { return size_of[a] > size_of[b]; });
    // size_of becomes each root's next write position.
    std::vector<size_t> ends;
    ends.reserve(roots.size());
    size_t position = 0;
    for (NodeIndex r : roots) {
        const size_t size = size_of[r];
        size_of[r] = position;
        position += size;
        ends.push_back(position);
    }
    std::vector<NodeIndex> nodes(position);
    for (NodeIndex n = 0; n < slots; ++n) {
        if (root_of[n] != kNoIndex) nodes[size_of[root_of[n]]++] = n;
    }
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
