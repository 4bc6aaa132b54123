// Flat adjacency of the whole store for the whole-graph measures.
//
// The measures number the occupied node slots 0 .. n - 1 in ascending index
// order (positions) and work on arrays indexed by position. A `CsrGraph`
// holds one row of neighbour positions per position, filled from the edge
// slots in ascending edge index order, so every row keeps that order and a
// parallel edge or a self-loop appears once per edge.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/store/dir_graph.h"

namespace tw {

using Position = uint32_t;

struct NodePositions {
    std::vector<NodeIndex> node_at;     // position -> node index, ascending
    std::vector<Position> position_of;  // node index -> position, sized by the node bound;
                                        // kNoIndex for a vacant slot
    uint32_t size() const noexcept { return static_cast<uint32_t>(node_at.size()); }
};

NodePositions number_nodes(const DirGraph& graph);

// Calls fn(source position, target position, edge index) for every occupied
// edge slot, in ascending edge index order, counting the slots as work.
template <class Fn>
void for_each_edge(const DirGraph& graph, const NodePositions& positions, Fn&& fn) {
    const Position* position_of = positions.position_of.data();
    for_each_index_counted(graph.edge_slot_count(), [&](uint64_t slot) {
        const auto e = static_cast<EdgeIndex>(slot);
        if (graph.is_live_edge(e)) {
            fn(position_of[graph.edge_source(e)], position_of[graph.edge_target(e)], e);
        }
        return true;
    });
}

// Which end of each edge goes into which row.
enum class EdgeRows {
    Outgoing,  // the target into the source's row
    Incoming,  // the source into the target's row
    Both,      // both of the above, the source's entry first
};

struct CsrGraph {
    std::vector<uint64_t> offsets;  // rows + 1 entries
    std::vector<Position> targets;
    // Per entry, parallel to `targets`; empty unless weights were asked for.
    std::vector<double> weights;

    uint32_t rows() const noexcept { return static_cast<uint32_t>(offsets.size() - 1); }
    std::span<const Position> row(Position p) const noexcept {
        return {targets.data() + offsets[p], targets.data() + offsets[p + 1]};
    }

    // Starts loading values[targets[at]] for a walk over the entries that
    // will need it a few entries on; an entry past the end is ignored. The
    // per-position arrays are read in neighbour order, far apart in memory, so
    // the walks ask for them ahead, across row ends too.
    template <class T>
    [[gnu::always_inline]] void prefetch_at_target(const T* values, uint64_t at) const noexcept {
        if (at < targets.size()) __builtin_prefetch(values + targets[at]);
    }
};

// How many entries ahead the walks ask for the values they will need.
inline constexpr uint64_t kPrefetchAhead = 16;

// `edge_weights`, when not empty, holds one weight per edge slot; each entry
// then carries the weight of its edge.
CsrGraph build_csr(const DirGraph& graph, const NodePositions& positions, EdgeRows rows,
                   std::span<const double> edge_weights = {});

// Row t of the result lists every p whose row holds t, in ascending p and, for
// one p, in the order of its row. Weights are not carried over.
CsrGraph transpose(const CsrGraph& csr);

}  // namespace tw
