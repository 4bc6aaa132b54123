#include "graph/query/traversal.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/hash_map.h"
#include "graph/query/filter_engine.h"
#include "graph/query/node_filter.h"
#include "graph/store/adjacency_cache.h"
#include "graph/store/slot_bits.h"

namespace tw {
namespace {

enum class Direction : uint8_t { Both, Outgoing, Incoming };

Direction parse_direction(const std::optional<std::string>& text) {
    if (!text) return Direction::Both;
    if (*text == "outgoing") return Direction::Outgoing;
    if (*text == "incoming") return Direction::Incoming;
    throw value_error("Invalid direction: " + *text + ". Must be 'incoming' or 'outgoing'");
}

// The connection conditions with their property names resolved once. A
// name the store never interned is absent from every connection, so its
// conditions hold for all connections or for none.
class ConnectionFilter {
  public:
    ConnectionFilter(const DirGraph& graph, const ConditionMap& conditions) {
        for (const auto& [key, list] : conditions) {
            if (auto name = graph.find_name(key)) {
                tests_.push_back({*name, &list});
            } else if (!conditions_hold(list, nullptr)) {
                rejects_all_ = true;
            }
        }
    }

    bool passes(const DirGraph& graph, EdgeIndex e) const noexcept {
        if (rejects_all_) return false;
        for (const Test& test : tests_) {
            if (!conditions_hold(*test.conditions, graph.edge_property(e, test.name))) return false;
        }
        return true;
    }

  private:
    struct Test {
        NameId name;
        const std::vector<FilterCondition>* conditions;
    };
    std::vector<Test> tests_;
    bool rejects_all_ = false;
};

// Keeps the first occurrence of each node of a list, in order. Short lists
// are scanned; longer ones are checked against a set of slots, which is
// emptied again by erasing the nodes kept.
class Deduplicator {
  public:
    explicit Deduplicator(size_t slots) : slots_(slots) {}

    // Every node is live (an edge endpoint), so below the slot count.
    void apply(std::vector<NodeIndex>& nodes) {
        size_t kept = 0;
        if (nodes.size() <= kScanLimit) {
            for (NodeIndex n : nodes) {
                if (std::find(nodes.begin(), nodes.begin() + kept, n) == nodes.begin() + kept) {
                    nodes[kept++] = n;
                }
            }
        } else {
            if (!seen_) seen_.emplace(slots_);
            for (NodeIndex n : nodes) {
                if (seen_->insert(n)) nodes[kept++] = n;
            }
            for (size_t i = 0; i < kept; ++i) seen_->erase(nodes[i]);
        }
        nodes.resize(kept);
    }

  private:
    static constexpr size_t kScanLimit = 16;

    size_t slots_;
    std::optional<SlotBits> seen_;  // made on first need
};

// One traversal over one store. Following a node's connections is pointer
// chasing through edge slots spread over memory, so several sources are
// walked at once, one connection each in turn: their loads are independent
// and overlap instead of waiting for each other.
class Walker {
  public:
    // `sources`: how many source entries the traversal will walk.
    Walker(const DirGraph& graph, const TraverseRequest& request, Direction direction,
           size_t sources)
        : graph_(graph),
          request_(request),
          type_(graph.find_name(request.connection_type).value_or(kNoIndex)),
          direction_(direction),
          dedup_(graph.node_slot_count()) {
        if (request.target_conditions) target_filter_.emplace(graph, *request.target_conditions);
        if (request.connection_conditions) {
            connection_filter_.emplace(graph, *request.connection_conditions);
        }
        processes_each_source_ = request.target_conditions || request.connection_conditions ||
                                 request.sort || request.max_nodes || !request.new_level;
        // Conditions on the connections need the edge slots themselves.
        if (!request.connection_conditions) {
            const uint64_t mean_degree =
                graph.node_count() == 0
                    ? 1
                    : std::max<uint64_t>(1, graph.edge_count() / graph.node_count());
            const uint64_t expected_walk = uint64_t(sources) * mean_degree;
            if (direction != Direction::Incoming) {
                out_ = graph.adjacency_if_worth_it(type_, true, expected_walk);
            }
            if (direction != Direction::Outgoing && (out_ || direction == Direction::Incoming)) {
                in_ = graph.adjacency_if_worth_it(type_, false, expected_walk);
            }
            // Both directions come from snapshots or neither does.
            if (direction == Direction::Both && !(out_ && in_)) out_ = in_ = nullptr;
        }
    }

    // Whether every source keeps a group, even an empty one.
    bool processes_each_source() const noexcept { return processes_each_source_; }
    // Whether the walk reads the nodes' own slots (not only snapshots).
    bool reads_node_slots() const noexcept { return !out_ && !in_; }

    // Walks every source that `feeder` hands out: its next(start, group)
    // fills the start nodes of the next source and a number for its group,
    // or returns false when done; store(group, nodes) takes what the source
    // reached.
    template <class Feeder>
    void run(Feeder& feeder) {
        if (out_ || in_) {
            run_on_snapshots(feeder);
            return;
        }
        std::array<Lane, kLanes> lanes;
        size_t active = 0;
        for (Lane& lane : lanes) {
            if (!feeder.next(lane.start, lane.group)) break;
            lane.restart();
            ++active;
        }
        while (active > 0) {
            // A round steps every lane once.
            poll_cancellation(kLanes);
            for (Lane& lane : lanes) {
                if (!lane.active || advance(lane)) continue;
                feeder.store(lane.group, result(lane.reached));
                if (feeder.next(lane.start, lane.group)) {
                    lane.restart();
                } else {
                    lane.active = false;
                    --active;
                }
            }
        }
    }

  private:
    static constexpr size_t kLanes = 16;
    // Start nodes of one source whose snapshot entries are prefetched.
    static constexpr size_t kPrefetchedStarts = 4;

    struct Pending {
        std::vector<NodeIndex> start;
        size_t group = 0;
    };

    // Reads the neighbours from the snapshots. The sources are taken a few
    // ahead of the one read: a source's offsets are prefetched when it is
    // taken, its neighbours halfway to its turn.
    template <class Feeder>
    void run_on_snapshots(Feeder& feeder) {
        std::array<Pending, kLanes> ring;
        size_t head = 0;
        size_t count = 0;
        bool more = true;
        auto take = [&] {
            Pending& p = ring[(head + count) % kLanes];
            more = feeder.next(p.start, p.group);
            if (!more) return;
            ++count;
            for (size_t i = 0; i < std::min(p.start.size(), kPrefetchedStarts); ++i) {
                if (out_) out_->prefetch_offsets(p.start[i]);
                if (in_) in_->prefetch_offsets(p.start[i]);
            }
        };
        while (more && count < kLanes) take();
        std::vector<NodeIndex> reached;
        uint64_t units = 0;
        while (count > 0) {
            if (count > kLanes / 2) {
                const Pending& ahead = ring[(head + kLanes / 2) % kLanes];
                for (size_t i = 0; i < std::min(ahead.start.size(), kPrefetchedStarts); ++i) {
                    if (out_) out_->prefetch_neighbours(ahead.start[i]);
                    if (in_) in_->prefetch_neighbours(ahead.start[i]);
                }
            }
            Pending& p = ring[head];
            reached.clear();
            for (NodeIndex n : p.start) {
                if (out_) append(reached, out_->neighbours(n));
                if (in_) append(reached, in_->neighbours(n));
            }
            units += 1 + reached.size();
            feeder.store(p.group, result(reached));
            head = (head + 1) % kLanes;
            // Counted once a ring's worth of sources: the check stays out
            // of the walk over single sources.
            if (head == 0) {
                poll_cancellation(units);
                units = 0;
            }
            --count;
            if (more) take();
        }
    }

    static void append(std::vector<NodeIndex>& to, std::span<const NodeIndex> from) {
        to.insert(to.end(), from.begin(), from.end());
    }

    enum class Phase : uint8_t { None, Out, In };

    struct Lane {
        std::vector<NodeIndex> start;
        size_t next_start = 0;
        NodeIndex node = kNoIndex;
        EdgeIndex edge = kNoIndex;
        Phase phase = Phase::None;
        size_t group = 0;
        bool active = false;
        std::vector<NodeIndex> reached;  // with repeats

        void restart() {
            next_start = 0;
            edge = kNoIndex;
            phase = Phase::None;  // the first step takes the first start node
            reached.clear();
            active = true;
        }
    };

    // One step of the lane's source: follows one connection, or moves to
    // the next list to walk. Each slot the lane reads next is prefetched
    // here and read only on its next turn, after the other lanes'. False
    // once the source has nothing left to walk.
    bool advance(Lane& lane) {
        if (lane.edge != kNoIndex) {
            const EdgeIndex e = lane.edge;
            const bool out = lane.phase == Phase::Out;
            lane.edge = out ? graph_.next_out(e) : graph_.next_in(e);
            graph_.prefetch_edge(lane.edge);
            if (graph_.edge_type(e) == type_ &&
                (!connection_filter_ || connection_filter_->passes(graph_, e))) {
                lane.reached.push_back(out ? graph_.edge_target(e) : graph_.edge_source(e));
            }
            return true;
        }
        if (lane.phase == Phase::Out && direction_ == Direction::Both) {
            lane.phase = Phase::In;
            lane.edge = graph_.first_in(lane.node);
            graph_.prefetch_edge(lane.edge);
            return true;
        }
        while (lane.next_start < lane.start.size()) {
            const NodeIndex n = lane.start[lane.next_start++];
            if (!graph_.is_live(n)) continue;  // no connections
            if (lane.next_start < lane.start.size()) {
                graph_.prefetch_node(lane.start[lane.next_start]);
            }
            lane.node = n;
            lane.phase = direction_ == Direction::Incoming ? Phase::In : Phase::Out;
            lane.edge = lane.phase == Phase::In ? graph_.first_in(n) : graph_.first_out(n);
            graph_.prefetch_edge(lane.edge);
            return true;
        }
        return false;
    }

    std::vector<NodeIndex> result(std::vector<NodeIndex>& reached) {
        dedup_.apply(reached);
        std::vector<NodeIndex> nodes(reached.begin(), reached.end());
        if (!processes_each_source_) return nodes;
        return process_node_list(graph_, std::move(nodes),
                                 target_filter_ ? &*target_filter_ : nullptr,
                                 request_.sort ? &*request_.sort : nullptr, request_.max_nodes);
    }

    const DirGraph& graph_;
    const TraverseRequest& request_;
    NameId type_;
    Direction direction_;
    std::optional<NodeFilter> target_filter_;
    std::optional<ConnectionFilter> connection_filter_;
    // Set when the traversal can read the snapshots instead of the lists.
    std::shared_ptr<const AdjacencySnapshot> out_;
    std::shared_ptr<const AdjacencySnapshot> in_;
    bool processes_each_source_ = false;
    Deduplicator dedup_;
};

// Every node of the source level is a source with itself as start list. A
// node listed several times yields the same group each time, so it is
// walked once; an index beyond the node slots reaches nothing. The groups
// become the target level at the end, in source order.
class NewLevelFeeder {
  public:
    NewLevelFeeder(const DirGraph& graph, const SelectionLevel& source, bool keeps_empty_groups,
                   bool prefetches_nodes)
        : graph_(graph),
          source_(source),
          walked_(graph.node_slot_count()),
          keeps_empty_groups_(keeps_empty_groups),
          prefetches_nodes_(prefetches_nodes) {
        reached_.reserve(std::min(source.node_count(), graph.node_count()));
    }

    bool next(std::vector<NodeIndex>& start, size_t& group) {
        const auto& groups = source_.groups();
        while (group_ < groups.size()) {
            const auto& nodes = groups[group_].nodes;
            if (position_ == nodes.size()) {
                ++group_;
                position_ = 0;
                continue;
            }
            const NodeIndex n = nodes[position_++];
            if (n >= graph_.node_slot_count()) {
                if (keeps_empty_groups_ && beyond_slots_.insert(n).second) {
                    reached_.push_back(SelectionGroup{n, {}});
                }
                continue;
            }
            if (!walked_.insert(n)) continue;
            // The lanes take this node's slot only after the ones before it.
            if (prefetches_nodes_ && position_ + kLookahead < nodes.size()) {
                graph_.prefetch_node(nodes[position_ + kLookahead]);
            }
            start.assign(1, n);
            group = reached_.size();
            reached_.push_back(SelectionGroup{n, {}});
            return true;
        }
        return false;
    }

    void store(size_t group, std::vector<NodeIndex> nodes) {
        reached_[group].nodes = std::move(nodes);
    }

    void fill(SelectionLevel& target) {
        if (!keeps_empty_groups_) {
            std::erase_if(reached_, [](const SelectionGroup& g) { return g.nodes.empty(); });
        }
        target.set_groups(std::move(reached_));
    }

  private:
    static constexpr size_t kLookahead = 16;

    const DirGraph& graph_;
    const SelectionLevel& source_;
    size_t group_ = 0;
    size_t position_ = 0;
    SlotBits walked_;
    HashSet<NodeIndex> beyond_slots_;
    bool keeps_empty_groups_;
    bool prefetches_nodes_;
    std::vector<SelectionGroup> reached_;  // in source order, parents distinct
};

// Each group with a parent is a source whose start list is the group's own
// list; groups without a parent are passed over.
class InPlaceFeeder {
  public:
    explicit InPlaceFeeder(SelectionLevel& level) : level_(level) {}

    bool next(std::vector<NodeIndex>& start, size_t& group) {
        auto& groups = level_.mutable_groups();
        while (next_ < groups.size()) {
            SelectionGroup& candidate = groups[next_++];
            if (!candidate.parent) continue;
            start.swap(candidate.nodes);
            candidate.nodes.clear();
            group = next_ - 1;
            return true;
        }
        return false;
    }

    void store(size_t group, std::vector<NodeIndex> nodes) {
        level_.mutable_groups()[group].nodes = std::move(nodes);
    }

  private:
    SelectionLevel& level_;
    size_t next_ = 0;
};

void traverse_into_new_level(const DirGraph& graph, CurrentSelection& selection,
                             size_t source_index, Walker& walker, TraverseOperation operation) {
    NewLevelFeeder feeder(graph, selection.levels[source_index], walker.processes_each_source(),
                          walker.reads_node_slots());
    walker.run(feeder);
    // Appended only now: `feeder` reads the source level until here.
    SelectionLevel& target = selection.levels.emplace_back();
    target.operations.emplace_back(std::move(operation));
    feeder.fill(target);
}

void traverse_in_place(SelectionLevel& level, Walker& walker, TraverseOperation operation) {
    level.operations.clear();
    level.operations.emplace_back(std::move(operation));
    InPlaceFeeder feeder(level);
    walker.run(feeder);
}

}  // namespace

void traverse_connections(const DirGraph& graph, CurrentSelection& selection,
                          const TraverseRequest& request) {
    if (!graph.has_connection_type(request.connection_type)) {
        throw value_error("Connection type '" + request.connection_type +
                          "' does not exist in graph");
    }
    const size_t source_index = request.level_index.value_or(selection.levels.size() - 1);
    if (source_index >= selection.levels.size()) {
        throw value_error("No valid source level found for traversal");
    }
    if (selection.levels[source_index].empty()) {
        throw value_error("No source nodes available for traversal");
    }
    Walker walker(graph, request, parse_direction(request.direction),
                  selection.levels[source_index].node_count());

    TraverseOperation operation{request.max_nodes, request.connection_type, request.direction};
    if (request.new_level) {
        traverse_into_new_level(graph, selection, source_index, walker, std::move(operation));
    } else {
        traverse_in_place(selection.levels[source_index], walker, std::move(operation));
    }
}

}  // namespace tw
