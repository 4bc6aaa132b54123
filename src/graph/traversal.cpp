#include "graph/traversal.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "graph/errors.h"
#include "graph/filter_engine.h"
#include "graph/node_filter.h"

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

// The distinct nodes reached from one source, in the order first reached.
// Short lists are deduplicated by scanning them; a list that grows past
// kScanLimit switches to stamping the nodes in an array over the node
// slots, which is allocated once, on first need, and reused for every later
// source by moving to a new stamp value.
class ReachedNodes {
  public:
    explicit ReachedNodes(size_t slots) : slots_(slots) {}

    void start() {
        nodes_.clear();
        if (!stamping_) return;
        stamping_ = false;
        if (++stamp_ == 0) {  // wrapped: no old stamp may equal a new one
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            stamp_ = 1;
        }
    }

    // `n` is a live node (an edge endpoint), so below the slot count.
    void add(NodeIndex n) {
        if (stamping_) {
            uint32_t& stamp = stamps_[n];
            if (stamp == stamp_) return;
            stamp = stamp_;
            nodes_.push_back(n);
            return;
        }
        if (std::find(nodes_.begin(), nodes_.end(), n) != nodes_.end()) return;
        nodes_.push_back(n);
        if (nodes_.size() == kScanLimit) start_stamping();
    }

    std::span<const NodeIndex> nodes() const noexcept { return nodes_; }

  private:
    static constexpr size_t kScanLimit = 16;

    void start_stamping() {
        if (stamps_.empty()) stamps_.assign(slots_, 0u);
        stamping_ = true;
        for (NodeIndex n : nodes_) stamps_[n] = stamp_;
    }

    size_t slots_;
    std::vector<NodeIndex> nodes_;
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 1;
    bool stamping_ = false;
};

// One traversal over one store: walks the start nodes of each source and
// turns what they reach into the source's group.
class Walker {
  public:
    Walker(const DirGraph& graph, const TraverseRequest& request, Direction direction)
        : graph_(graph),
          request_(request),
          type_(graph.find_name(request.connection_type).value_or(kNoIndex)),
          direction_(direction),
          reached_(graph.node_slot_count()) {
        if (request.target_conditions) target_filter_.emplace(graph, *request.target_conditions);
        if (request.connection_conditions) {
            connection_filter_.emplace(graph, *request.connection_conditions);
        }
        processes_each_source_ = request.target_conditions || request.connection_conditions ||
                                 request.sort || request.max_nodes || !request.new_level;
    }

    // Whether every source keeps a group, even an empty one.
    bool processes_each_source() const noexcept { return processes_each_source_; }

    void start() { reached_.start(); }

    void walk_from(NodeIndex n) {
        if (!graph_.is_live(n)) return;
        if (connection_filter_) {
            walk(n, [this](EdgeIndex e) { return connection_filter_->passes(graph_, e); });
        } else {
            walk(n, [](EdgeIndex) { return true; });
        }
    }

    bool reached_nothing() const noexcept { return reached_.nodes().empty(); }

    // The group of the source just walked.
    std::vector<NodeIndex> result() const {
        const auto reached = reached_.nodes();
        std::vector<NodeIndex> nodes(reached.begin(), reached.end());
        if (!processes_each_source_) return nodes;
        return process_node_list(graph_, std::move(nodes),
                                 target_filter_ ? &*target_filter_ : nullptr,
                                 request_.sort ? &*request_.sort : nullptr, request_.max_nodes);
    }

  private:
    template <class Passes>
    void walk(NodeIndex n, Passes passes) {
        if (direction_ != Direction::Incoming) {
            for (EdgeIndex e = graph_.first_out(n); e != kNoIndex; e = graph_.next_out(e)) {
                if (graph_.edge_type(e) == type_ && passes(e)) reached_.add(graph_.edge_target(e));
            }
        }
        if (direction_ != Direction::Outgoing) {
            for (EdgeIndex e = graph_.first_in(n); e != kNoIndex; e = graph_.next_in(e)) {
                if (graph_.edge_type(e) == type_ && passes(e)) reached_.add(graph_.edge_source(e));
            }
        }
    }

    const DirGraph& graph_;
    const TraverseRequest& request_;
    NameId type_;
    Direction direction_;
    std::optional<NodeFilter> target_filter_;
    std::optional<ConnectionFilter> connection_filter_;
    bool processes_each_source_ = false;
    ReachedNodes reached_;
};

// Every node of the source level becomes a source with itself as start
// list. A node listed several times yields the same group each time, so it
// is walked only once.
void traverse_into_new_level(const DirGraph& graph, CurrentSelection& selection,
                             size_t source_index, Walker& walker, TraverseOperation operation) {
    selection.levels.reserve(selection.levels.size() + 1);  // keeps `source` valid
    const SelectionLevel& source = selection.levels[source_index];
    SelectionLevel& target = selection.levels.emplace_back();
    target.operations.emplace_back(std::move(operation));

    const size_t slots = graph.node_slot_count();
    std::vector<bool> walked(slots);
    for (const SelectionGroup& group : source.groups()) {
        for (NodeIndex n : group.nodes) {
            if (n < slots) {
                if (walked[n]) continue;
                walked[n] = true;
            }
            walker.start();
            walker.walk_from(n);
            if (walker.processes_each_source() || !walker.reached_nothing()) {
                target.add_selection(n, walker.result());
            }
        }
    }
}

// Each group with a parent gets what its own members reach; groups without
// a parent stay as they are.
void traverse_in_place(SelectionLevel& level, Walker& walker, TraverseOperation operation) {
    level.operations.clear();
    level.operations.emplace_back(std::move(operation));
    for (SelectionGroup& group : level.mutable_groups()) {
        if (!group.parent) continue;
        const std::vector<NodeIndex> start = std::move(group.nodes);
        walker.start();
        for (NodeIndex n : start) walker.walk_from(n);
        group.nodes = walker.result();
    }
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
    Walker walker(graph, request, parse_direction(request.direction));

    TraverseOperation operation{request.max_nodes, request.connection_type, request.direction};
    if (request.new_level) {
        traverse_into_new_level(graph, selection, source_index, walker, std::move(operation));
    } else {
        traverse_in_place(selection.levels[source_index], walker, std::move(operation));
    }
}

}  // namespace tw
