#include "graph/store/adjacency_cache.h"

#include <array>

#include "graph/store/dir_graph.h"

namespace tw {

namespace {

// Walking one list is a chain of dependent loads into slots spread over
// memory, so many lists are walked at once, one connection each in turn,
// with each next slot prefetched a turn ahead.
constexpr size_t kLanes = 32;

struct Lane {
    EdgeIndex edge = kNoIndex;
    uint32_t position = 0;  // where the next neighbour goes
    uint32_t end = 0;       // past the node's last neighbour
};

}  // namespace

AdjacencySnapshot::AdjacencySnapshot(const DirGraph& graph, NameId type, bool outgoing) {
    const size_t slots = graph.node_slot_count();
    // Counted in one pass over the edge slots in order, so each node's
    // range is known before its list is walked.
    offsets_.assign(slots + 1, 0);
    const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    for (EdgeIndex e = 0; e < edge_slots; ++e) {
        if (graph.is_live_edge(e) && graph.edge_type(e) == type) {
            ++offsets_[(outgoing ? graph.edge_source(e) : graph.edge_target(e)) + 1];
        }
    }
    for (size_t i = 0; i < slots; ++i) offsets_[i + 1] += offsets_[i];
    neighbours_.resize(offsets_[slots]);
    if (graph.lists_follow_edge_index()) {
        fill_in_index_order(graph, type, outgoing);
        return;
    }

    auto next = [&](EdgeIndex e) { return outgoing ? graph.next_out(e) : graph.next_in(e); };
    NodeIndex next_node = 0;
    // Starts the lane on the next node with connections of `type`; false
    // when none is left. A lane stops once its node's range is full: the
    // rest of the list holds other connection types only.
    auto start = [&](Lane& lane) {
        for (; next_node < slots; ++next_node) {
            const NodeIndex n = next_node;
            if (offsets_[n] == offsets_[n + 1]) continue;
            ++next_node;
            lane.edge = outgoing ? graph.first_out(n) : graph.first_in(n);
            lane.position = offsets_[n];
            lane.end = offsets_[n + 1];
            graph.prefetch_edge(lane.edge);
            return true;
        }
        return false;
    };
    std::array<Lane, kLanes> lanes;
    size_t active = 0;
    for (Lane& lane : lanes) {
        if (!start(lane)) break;
        ++active;
    }
    while (active > 0) {
        for (size_t i = 0; i < active;) {
            Lane& lane = lanes[i];
            const EdgeIndex e = lane.edge;
            lane.edge = next(e);
            graph.prefetch_edge(lane.edge);
            if (graph.edge_type(e) == type) {
                neighbours_[lane.position++] =
                    outgoing ? graph.edge_target(e) : graph.edge_source(e);
            }
            if (lane.position < lane.end || start(lane)) {
                ++i;
            } else {
                lane = lanes[--active];  // order of lanes does not matter
            }
        }
    }
}

void AdjacencySnapshot::fill_in_index_order(const DirGraph& graph, NameId type, bool outgoing) {
    // Every list runs in descending edge index, so one pass over the edge
    // slots from the top fills each node's range in list order, reading the
    // slots in storage order instead of chasing the links.
    std::vector<uint32_t> next(offsets_.begin(), offsets_.end() - 1);
    for (auto e = static_cast<EdgeIndex>(graph.edge_slot_count()); e-- > 0;) {
        if (!graph.is_live_edge(e) || graph.edge_type(e) != type) continue;
        const NodeIndex from = outgoing ? graph.edge_source(e) : graph.edge_target(e);
        neighbours_[next[from]++] = outgoing ? graph.edge_target(e) : graph.edge_source(e);
    }
}

std::shared_ptr<const AdjacencySnapshot> AdjacencyCache::get(const DirGraph& graph, NameId type,
                                                             bool outgoing) {
    const uint64_t key = uint64_t(type) << 1 | uint64_t(outgoing);
    const bool current = entries_ && entries_->edge_version == graph.edge_version();
    if (current) {
        auto found = entries_->snapshots.find(key);
        if (found != entries_->snapshots.end()) return found->second;
    }
    auto snapshot = std::make_shared<const AdjacencySnapshot>(graph, type, outgoing);
    auto entries = current ? std::make_shared<Entries>(*entries_) : std::make_shared<Entries>();
    entries->edge_version = graph.edge_version();
    entries->snapshots.emplace(key, snapshot);
    entries_ = std::move(entries);
    return snapshot;
}

std::shared_ptr<const AdjacencySnapshot> AdjacencyCache::get_if_worth_it(const DirGraph& graph,
                                                                         NameId type, bool outgoing,
                                                                         uint64_t expected_walk) {
    const uint64_t version = graph.edge_version();
    if (entries_ && entries_->edge_version == version) {
        auto found = entries_->snapshots.find(uint64_t(type) << 1 | uint64_t(outgoing));
        if (found != entries_->snapshots.end()) return found->second;
    }
    if (walk_version_ != version) {
        walk_version_ = version;
        walk_credit_ = 0;
    }
    walk_credit_ += expected_walk;
    if (walk_credit_ < graph.edge_count() / 8) return nullptr;
    return get(graph, type, outgoing);
}

}  // namespace tw
