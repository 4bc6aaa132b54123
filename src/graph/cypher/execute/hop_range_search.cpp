#include "graph/cypher/execute/hop_range_search.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

HopRangeSearch::HopRangeSearch(const DirGraph& graph, const EdgePattern& edge,
                               const TextMap<Value>& params)
    : graph_(graph), direction_(edge.direction) {
    if (edge.connection_type) {
        const std::optional<NameId> type = graph.find_name(*edge.connection_type);
        impossible_ = !type;
        type_ = type.value_or(kNoIndex);
    }
    if (edge.properties) {
        tests_ = EdgePropertyTests(graph, *edge.properties, &params);
        impossible_ = impossible_ || tests_.impossible();
    }
    const HopRange hops = edge.var_length.value_or(HopRange{1, 1, true});
    // The search ends once every state in reach is reached, so a range with
    // no written bound costs no more without one.
    max_hops_ = hops.max_written ? hops.max : std::numeric_limits<uint64_t>::max();
    if (hops.min > max_hops_) impossible_ = true;
    walk_levels_ = hops.min > 1 ? static_cast<uint32_t>(hops.min) : 0;
}

template <bool kTested, typename Step>
void HopRangeSearch::for_each_step_tested(NodeIndex n, Step& step) const {
    const auto passes = [&](EdgeIndex e) {
        return (type_ == kNoIndex || graph_.edge_type(e) == type_) &&
               (!kTested || tests_.passes(graph_, e));
    };
    if (direction_ != EdgeDirection::Incoming) {
        for (EdgeIndex e = graph_.first_out(n); e != kNoIndex; e = graph_.next_out(e)) {
            if (passes(e)) step(e, graph_.edge_target(e));
        }
    }
    if (direction_ != EdgeDirection::Outgoing) {
        for (EdgeIndex e = graph_.first_in(n); e != kNoIndex; e = graph_.next_in(e)) {
            if (passes(e)) step(e, graph_.edge_source(e));
        }
    }
}

template <typename Step>
void HopRangeSearch::for_each_step(NodeIndex n, Step&& step) const {
    // Decided per node, outside the edge loops: a search without a
    // property map walks as tightly as before it could have one.
    if (tests_.empty()) {
        for_each_step_tested<false>(n, step);
    } else {
        for_each_step_tested<true>(n, step);
    }
}

EdgeIndex HopRangeSearch::first_hop_edge(NodeIndex from, NodeIndex to) const {
    EdgeIndex first = kNoIndex;
    for_each_step(from, [&](EdgeIndex e, NodeIndex reached) {
        if (first == kNoIndex && reached == to) first = e;
    });
    return first;
}

void HopRangeSearch::run(NodeIndex start) {
    SlotMemory& memory = *memory_;
    slots_ = graph_.node_slot_count();
    if (memory.stamp.size() < slots_) {
        memory.stamp.assign(slots_, 0);
        // Left uninitialised: a node's reach is read only once the stamp
        // says this run settled it, and a query searches a few nodes of a
        // large graph as often as all of them.
        memory.reach = std::make_unique_for_overwrite<Reach[]>(slots_);
    }
    // A number comes round again only once every stamp is cleared.
    if (++memory.round == 0) {
        std::fill(memory.stamp.begin(), memory.stamp.end(), 0);
        memory.round = 1;
    }
    stamp_ = memory.stamp.data();
    reach_ = memory.reach.get();
    round_ = memory.round;
    queue_.clear();
    if (walk_levels_ == 0) {
        settle(start, Reach{kNoIndex, kNoIndex, 0});
    } else if (!impossible_) {
        walk_to_minimum(start);
    }
    if (impossible_) return;
    // Breadth-first order: hop counts never fall along the queue.
    for (size_t i = 0; i < queue_.size(); ++i) {
        const NodeIndex n = queue_[i];
        const uint32_t hops = reach_[n].hops;
        if (hops >= max_hops_) break;
        poll_cancellation();
        // Inlined into each of the edge loops, with or without a property
        // map: it is the search's innermost step.
        for_each_step(
            n, [&](EdgeIndex e, NodeIndex to) __attribute__((always_inline)) {
                if (!settled(to)) settle(to, Reach{n, graph_.edge_type(e), hops + 1});
            });
    }
}

void HopRangeSearch::walk_to_minimum(NodeIndex start) {
    SlotMemory& memory = *memory_;
    if (memory.in_level.size() < slots_) memory.in_level.assign(slots_, 0);
    uint32_t* in_level = memory.in_level.data();
    walk_.assign(1, WalkEntry{start, kNoIndex, kNoIndex});
    size_t level_begin = 0;
    size_t level_end = 1;
    for (uint32_t depth = 1; depth < walk_levels_ && level_begin < level_end; ++depth) {
        if (++memory.level == 0) {
            std::fill(memory.in_level.begin(), memory.in_level.end(), 0);
            memory.level = 1;
        }
        const uint32_t level = memory.level;
        // A level holds each node at most once: the entry numbers stay below
        // kNoIndex, which marks the start's missing parent.
        if (walk_.size() >= kNoIndex - slots_) fail("shortestPath: too many walks to search");
        for (size_t i = level_begin; i < level_end; ++i) {
            poll_cancellation();
            const auto parent = static_cast<uint32_t>(i);
            for_each_step(walk_[i].node, [&](EdgeIndex e, NodeIndex to) {
                if (in_level[to] == level) return;
                in_level[to] = level;
                walk_.push_back(WalkEntry{to, parent, graph_.edge_type(e)});
            });
        }
        level_begin = level_end;
        level_end = walk_.size();
    }
    for (size_t i = level_begin; i < level_end; ++i) {
        poll_cancellation();
        const auto parent = static_cast<uint32_t>(i);
        for_each_step(walk_[i].node, [&](EdgeIndex e, NodeIndex to) {
            if (!settled(to)) settle(to, Reach{parent, graph_.edge_type(e), walk_levels_});
        });
    }
}

std::optional<RowPath> HopRangeSearch::path_to(NodeIndex start, NodeIndex end) const {
    if (end >= slots_ || !settled(end)) return std::nullopt;
    const uint32_t hops = reach_[end].hops;
    if (hops == 0) return std::nullopt;
    RowPath path;
    path.steps.resize(size_t{hops} + 1);
    NameId leaving = kNoIndex;
    size_t k = hops;
    // Down the settled nodes to the start, or to the first one reached from
    // the walk levels and then down those.
    for (NodeIndex n = end;; --k) {
        path.steps[k] = RowPathStep{n, leaving};
        const Reach& reach = reach_[n];
        leaving = reach.connection_type;
        if (k == 0) break;
        if (k == walk_levels_) {
            for (uint32_t at = reach.parent; k-- > 0; at = walk_[at].parent) {
                path.steps[k] = RowPathStep{walk_[at].node, leaving};
                leaving = walk_[at].connection_type;
            }
            break;
        }
        n = reach.parent;
    }
    path.hops = hops;
    path.source = start;
    path.target = end;
    return path;
}

}  // namespace tw::cypher
