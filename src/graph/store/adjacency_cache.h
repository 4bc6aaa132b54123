// Contiguous copies of the store's adjacency lists for traversals.
//
// Following a node's connections in the store chases links through edge
// slots spread over memory. A snapshot lays out the neighbours along one
// connection type in one direction for every node side by side, in the
// order of the node's list (newest first), so a traversal reads them in
// one or two cache lines. Snapshots are built on first need and are valid
// only for the edge version they were built at.
//
// The graph algorithms use the same snapshots over every connection type,
// and the undirected one: a node's outgoing neighbours followed by its
// incoming ones, leaving out self-loops the second time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/store/ids.h"

namespace tw {

class DirGraph;

enum class AdjacencyDirection : uint8_t { Outgoing, Incoming, Both };

// Stands for every connection type where a snapshot takes one.
inline constexpr NameId kAnyConnectionType = kNoIndex;

class AdjacencySnapshot {
  public:
    // Walks every node's outgoing list, its incoming list or both (in that
    // order), keeping the other ends of the connections of `type`.
    AdjacencySnapshot(const DirGraph& graph, NameId type, AdjacencyDirection direction);

    // Empty for nodes without such connections and for indices beyond the
    // node slots the store had when the snapshot was built.
    std::span<const NodeIndex> neighbours(NodeIndex n) const noexcept {
        if (n >= offsets_.size() - 1) return {};
        return {neighbours_.data() + offsets_[n], neighbours_.data() + offsets_[n + 1]};
    }
    size_t degree(NodeIndex n) const noexcept {
        return n < offsets_.size() - 1 ? offsets_[n + 1] - offsets_[n] : 0;
    }
    // The node slots the store had when the snapshot was built.
    size_t slot_count() const noexcept { return offsets_.size() - 1; }

    [[gnu::always_inline]] void prefetch_offsets(NodeIndex n) const noexcept {
        if (n < offsets_.size() - 1) __builtin_prefetch(offsets_.data() + n);
    }
    // Needs the node's offsets loaded, so issue it a while after prefetch_offsets.
    [[gnu::always_inline]] void prefetch_neighbours(NodeIndex n) const noexcept {
        if (n < offsets_.size() - 1) __builtin_prefetch(neighbours_.data() + offsets_[n]);
    }

  private:
    void fill_in_index_order(const DirGraph& graph, NameId type, AdjacencyDirection direction);

    std::vector<uint32_t> offsets_;  // per node slot, plus one past the end
    std::vector<NodeIndex> neighbours_;
};

// The snapshots of one store. Copies share them (they never change); a
// copy whose edges change sees a new edge version and builds its own.
class AdjacencyCache {
  public:
    std::shared_ptr<const AdjacencySnapshot> get(const DirGraph& graph, NameId type,
                                                 AdjacencyDirection direction);
    // The snapshot when one is built for the current edges, else null;
    // builds none.
    std::shared_ptr<const AdjacencySnapshot> find(const DirGraph& graph, NameId type,
                                                  AdjacencyDirection direction) const;
    // The snapshot when building it has paid off: it exists already, or the
    // list walking asked for since the last edge change (`expected_walk`
    // connections now, added to what earlier calls asked for) reaches an
    // eighth of the connections, about what a build costs. Otherwise null,
    // and the caller walks the lists, so a small traversal right after a
    // small edge change stays cheap.
    std::shared_ptr<const AdjacencySnapshot> get_if_worth_it(const DirGraph& graph, NameId type,
                                                             AdjacencyDirection direction,
                                                             uint64_t expected_walk);

  private:
    struct Entries {
        uint64_t edge_version = 0;
        HashMap<uint64_t, std::shared_ptr<const AdjacencySnapshot>> snapshots;
    };
    // Replaced, never changed in place, as copies of the store may hold it.
    std::shared_ptr<const Entries> entries_;
    uint64_t walk_version_ = 0;  // edge version that walk_credit_ counts for
    uint64_t walk_credit_ = 0;
};

}  // namespace tw
