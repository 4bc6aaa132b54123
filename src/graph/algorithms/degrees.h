// Connection counts of the nodes of the current selection, and of every node.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The connection ends of every node slot: each connection counts once at
// its source and once at its target (a self-loop twice at its node, each
// parallel edge on its own). Read off the store's snapshots of the outgoing
// and incoming lists over every type (a count then costs two offset reads)
// once they are built or repeated counts pay for building them; until then
// counted in one pass over the edge slots, which costs less than building
// the snapshots.
class ConnectionEnds {
  public:
    explicit ConnectionEnds(const DirGraph& graph);

    // 0 for a vacant slot and for an index beyond the slots.
    uint64_t of(NodeIndex n) const noexcept {
        if (outgoing_) return outgoing_->degree(n) + incoming_->degree(n);
        return n < counted_.size() ? counted_[n] : 0;
    }

  private:
    std::shared_ptr<const AdjacencySnapshot> outgoing_;
    std::shared_ptr<const AdjacencySnapshot> incoming_;
    std::vector<uint64_t> counted_;  // when not read off the snapshots
};

struct DegreeEntry {
    NodeIndex node;
    uint64_t degree;
};

// One entry per node of the current level that names a live node, in the
// level's group order and each group's list order (repeats included). The
// degree counts every connection of the node, whatever its other end (see
// ConnectionEnds). The node's title text (title_text) is its key in results.
std::vector<DegreeEntry> selection_degrees(const DirGraph& graph,
                                           const CurrentSelection& selection);

}  // namespace tw
