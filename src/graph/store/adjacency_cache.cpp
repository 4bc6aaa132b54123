#include "graph/store/adjacency_cache.h"

#include <array>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/store/dir_graph.h"

namespace tw {

namespace {

// Walking one list is a chain of dependent loads into slots spread over
// memory, so many lists are walked at once, one connection each in turn,
// with each next slot prefetched a turn ahead.
constexpr size_t kLanes = 32;

struct Lane {
    EdgeIndex edge = kNoIndex;
    NodeIndex node = kNoIndex;
    bool incoming = false;  // walking the node's incoming list
    uint32_t position = 0;  // where the next neighbour goes
    uint32_t end = 0;       // past the node's last neighbour
};

}  // namespace

AdjacencySnapshot::AdjacencySnapshot(const DirGraph& graph, NameId type,
                                     AdjacencyDirection direction) {
    const bool any_type = type == kAnyConnectionType;
    const bool outgoing = direction != AdjacencyDirection::Incoming;
    const bool incoming = direction != AdjacencyDirection::Outgoing;
    const size_t slots = graph.node_slot_count();
    // Counted in one pass over the edge slots in order, so each node's
    // range is known before its list is walked. A self-loop counts once
    // when both lists are kept: the incoming walk leaves it out. Each edge
    // slot passed and each connection walked counts as work: a snapshot of
    // a large store takes a good part of a second.
    std::vector<uint64_t> counts(slots + 1, 0);
    for_each_index_counted(graph.edge_slot_count(), [&](uint64_t slot) {
        const auto e = static_cast<EdgeIndex>(slot);
        if (!graph.is_live_edge(e) || !(any_type || graph.edge_type(e) == type)) return true;
        const NodeIndex source = graph.edge_source(e);
        const NodeIndex target = graph.edge_target(e);
        if (outgoing) ++counts[source + 1];
        if (incoming && !(outgoing && source == target)) ++counts[target + 1];
        return true;
    });
    for (size_t i = 0; i < slots; ++i) counts[i + 1] += counts[i];
    check_index(counts[slots], uint64_t(UINT32_MAX) + 1, "adjacency snapshot size");
    offsets_.assign(counts.begin(), counts.end());
    counts = {};
    neighbours_.resize(offsets_[slots]);
    if (graph.lists_follow_edge_index()) {
        fill_in_index_order(graph, type, direction);
        return;
    }

    NodeIndex next_node = 0;
    // Starts the lane on the next node with connections to keep; false
    // when none is left. A lane stops once its node's range is full: the
    // rest of its lists holds nothing to keep.
    auto start = [&](Lane& lane) {
        for (; next_node < slots; ++next_node) {
            const NodeIndex n = next_node;
            if (offsets_[n] == offsets_[n + 1]) continue;
            ++next_node;
            lane.node = n;
            lane.incoming = !outgoing;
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
            poll_cancellation();
            const EdgeIndex e = lane.edge;
            if (e == kNoIndex) {
                // Only the outgoing part of a two-list walk ends before its
                // range is full.
                if (lane.incoming)
                    throw InternalFailure("adjacency snapshot: list shorter than counted");
                lane.incoming = true;
                lane.edge = graph.first_in(lane.node);
                graph.prefetch_edge(lane.edge);
                continue;
            }
            lane.edge = lane.incoming ? graph.next_in(e) : graph.next_out(e);
            graph.prefetch_edge(lane.edge);
            if (any_type || graph.edge_type(e) == type) {
                if (!lane.incoming) {
                    neighbours_[lane.position++] = graph.edge_target(e);
                } else if (!outgoing || graph.edge_source(e) != lane.node) {
                    neighbours_[lane.position++] = graph.edge_source(e);
                }
            }
            if (lane.position < lane.end || start(lane)) {
                ++i;
            } else {
                lane = lanes[--active];  // order of lanes does not matter
            }
        }
    }
}

void AdjacencySnapshot::fill_in_index_order(const DirGraph& graph, NameId type,
                                            AdjacencyDirection direction) {
    // Every list runs in descending edge index, so a pass over the edge
    // slots from the top fills each node's range in list order, reading the
    // slots in storage order instead of chasing the links. One pass per list
    // kept, the outgoing one first: where it leaves a node's cursor is where
    // the node's incoming part begins.
    const bool any_type = type == kAnyConnectionType;
    const bool outgoing = direction != AdjacencyDirection::Incoming;
    const bool incoming = direction != AdjacencyDirection::Outgoing;
    const auto edge_slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    auto kept = [&](EdgeIndex e) {
        return graph.is_live_edge(e) && (any_type || graph.edge_type(e) == type);
    };
    std::vector<uint32_t> next(offsets_.begin(), offsets_.end() - 1);
    if (outgoing) {
        for (EdgeIndex e = edge_slots; e-- > 0;) {
            poll_cancellation_at(e);
            if (kept(e)) neighbours_[next[graph.edge_source(e)]++] = graph.edge_target(e);
        }
    }
    if (incoming) {
        for (EdgeIndex e = edge_slots; e-- > 0;) {
            poll_cancellation_at(e);
            if (!kept(e)) continue;
            const NodeIndex source = graph.edge_source(e);
            const NodeIndex target = graph.edge_target(e);
            if (outgoing && source == target) continue;  // kept once, as outgoing
            neighbours_[next[target]++] = source;
        }
    }
}

namespace {

uint64_t snapshot_key(NameId type, AdjacencyDirection direction) {
    return uint64_t(type) << 2 | uint64_t(direction);
}

}  // namespace

std::shared_ptr<const AdjacencySnapshot> AdjacencyCache::find(const DirGraph& graph, NameId type,
                                                              AdjacencyDirection direction) const {
    if (!entries_ || entries_->edge_version != graph.edge_version()) return nullptr;
    auto found = entries_->snapshots.find(snapshot_key(type, direction));
    return found == entries_->snapshots.end() ? nullptr : found->second;
}

std::shared_ptr<const AdjacencySnapshot> AdjacencyCache::get(const DirGraph& graph, NameId type,
                                                             AdjacencyDirection direction) {
    if (auto built = find(graph, type, direction)) return built;
    const bool current = entries_ && entries_->edge_version == graph.edge_version();
    auto snapshot = std::make_shared<const AdjacencySnapshot>(graph, type, direction);
    auto entries = current ? std::make_shared<Entries>(*entries_) : std::make_shared<Entries>();
    entries->edge_version = graph.edge_version();
    entries->snapshots.emplace(snapshot_key(type, direction), snapshot);
    entries_ = std::move(entries);
    return snapshot;
}

std::shared_ptr<const AdjacencySnapshot> AdjacencyCache::get_if_worth_it(
    const DirGraph& graph, NameId type, AdjacencyDirection direction, uint64_t expected_walk) {
    if (auto built = find(graph, type, direction)) return built;
    const uint64_t version = graph.edge_version();
    if (walk_version_ != version) {
        walk_version_ = version;
        walk_credit_ = 0;
    }
    walk_credit_ += expected_walk;
    if (walk_credit_ < graph.edge_count() / 8) return nullptr;
    return get(graph, type, direction);
}

}  // namespace tw
