// The breadth-first search behind shortestPath: from one start node, the
// fewest-hop walk to every node along edges of one type, direction and
// property map whose hop count lies within a range.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/pooled_scratch.h"
#include "graph/cypher/execute/result_row.h"
#include "graph/pattern/edge_property_tests.h"
#include "graph/pattern/pattern.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

// A walk may pass a node or an edge more than once, as a variable-length
// MATCH's walks do, so a minimum above one can be met by going round a
// cycle. The search runs over (node, hops so far up to the minimum) states:
// below the minimum a node is taken once per hop count (the walk levels),
// from the minimum on once in all (it is settled). Its cost is the minimum
// times the size of the graph at worst; a minimum of at most one has no walk
// levels and runs the plain search from the start.
//
// Neighbours are taken in edge-list order (newest first), outgoing before
// incoming, and a node keeps the first walk that reached it. Its memory by
// node slot is kept from one start, and one query, to the next.
class HopRangeSearch {
  public:
    // The range is the edge's own, one hop when it has none; without a
    // written upper bound there is no hop limit. Every hop passes the edge's
    // property map, its parameters read from `params`.
    HopRangeSearch(const DirGraph& graph, const EdgePattern& edge, const TextMap<Value>& params);

    void run(NodeIndex start);

    // The walk from the last run's start to `end` as (node, type of the hop
    // leaving it), the last node with no type; nothing when no walk of at
    // least one hop within the range reaches `end`.
    std::optional<RowPath> path_to(NodeIndex start, NodeIndex end) const;
    // The edge a search takes first for one hop from `from` to `to`: the
    // first of the pattern's type, direction and property map in edge-list
    // order; kNoIndex when there is none.
    EdgeIndex first_hop_edge(NodeIndex from, NodeIndex to) const;
    // Every node that path_to finds a walk to after the last run, in the
    // order reached; the start may stand among them.
    std::span<const NodeIndex> reached() const { return queue_; }

  private:
    // How a settled node was first reached: `hops` hops from the start, over
    // an edge of `connection_type` from `parent`, a settled node or, when
    // `hops` is walk_levels_, an entry of walk_.
    struct Reach {
        uint32_t parent;
        NameId connection_type;
        uint32_t hops;
    };
    // A node of a walk level, reached from the entry `parent` of the level
    // before (kNoIndex for the start).
    struct WalkEntry {
        NodeIndex node;
        uint32_t parent;
        NameId connection_type;
    };

    // Calls step(edge, neighbour) for each edge of the pattern's type,
    // direction and property map at `n`.
    template <typename Step>
    void for_each_step(NodeIndex n, Step&& step) const;
    template <bool kTested, typename Step>
    void for_each_step_tested(NodeIndex n, Step& step) const;
    // Walks the levels below the minimum from `start` and settles the nodes
    // of the level at the minimum.
    void walk_to_minimum(NodeIndex start);
    // Inlined: it is the search's innermost step.
    [[gnu::always_inline]] void settle(NodeIndex n, Reach reach) {
        stamp_[n] = round_;
        reach_[n] = reach;
        queue_.push_back(n);
    }
    bool settled(NodeIndex n) const { return stamp_[n] == round_; }

    // The search's memory by node slot, kept on the thread from one query
    // to the next: a query that reaches a few nodes of a large graph pays
    // for those, not for sizing and clearing arrays over the whole graph.
    // Stamps and level marks from earlier runs are never cleared: each run
    // and walk level takes a number of its own.
    struct SlotMemory {
        std::vector<uint32_t> stamp;     // == round: settled in this run
        std::unique_ptr<Reach[]> reach;  // as many as stamp; valid where settled
        uint32_t round = 0;
        std::vector<uint32_t> in_level;  // == level: in the current walk level
        uint32_t level = 0;
    };

    const DirGraph& graph_;
    EdgeDirection direction_;
    NameId type_ = kNoIndex;  // kNoIndex: any type
    EdgePropertyTests tests_;
    bool impossible_ = false;
    uint64_t max_hops_;
    // The minimum when above one, else 0: the number of walk levels.
    uint32_t walk_levels_;

    PooledScratch<SlotMemory> memory_;
    // The last run's view of memory_, which the innermost step reads.
    size_t slots_ = 0;  // of the graph, at most as many as memory_ holds
    uint32_t* stamp_ = nullptr;
    Reach* reach_ = nullptr;
    uint32_t round_ = 0;
    std::vector<NodeIndex> queue_;  // the settled nodes, in the order settled

    std::vector<WalkEntry> walk_;
};

}  // namespace tw::cypher
