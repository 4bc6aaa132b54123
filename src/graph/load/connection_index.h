// Answers "which edge of this connection type already joins source to
// target?" for a writer that adds many connections of one type: the first
// such edge met when walking the source's outgoing edges newest first.
//
// A plain walk costs the source's out-degree per question, which turns a load
// of many connections around a hub quadratic. So only a short walk is tried;
// a source whose list runs longer has its edges of the type filed once in a
// hash table keyed by (source, target), and each later question about it is
// one probe. A writer that adds many connections compared with the store's
// size files every source up front, so that it never walks at all.
//
// The index sees the edges that were in the store when a source was filed and
// those reported through `record`: while it is in use, its owner must be the
// only writer of edges of the type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datatypes/hash_map.h"
#include "graph/store/dir_graph.h"
#include "graph/store/ids.h"
#include "graph/store/u64_table.h"

namespace tw {

// One key per (source, target) pair.
inline uint64_t pair_key(NodeIndex source, NodeIndex target) noexcept {
    return uint64_t(source) << 32 | target;
}

class ConnectionIndex {
  public:
    // `type`: the connection type, kNoIndex while the store has no name for
    // it (then no edge can have it yet). `expected`: how many connections
    // the owner expects to add.
    ConnectionIndex(const DirGraph& graph, NameId type, size_t expected);

    // Once the owner has interned the type's name.
    void set_type(NameId type) noexcept { type_ = type; }

    // The existing edge, or kNoIndex; a source that names no live node has
    // none.
    EdgeIndex find(NodeIndex source, NodeIndex target);

    // `find` for an owner about to add or replace the edge between the two:
    // `slot` is where `record` files the new edge.
    struct Lookup {
        EdgeIndex existing;
        uint32_t* slot;  // nullptr: nothing to file for this source
    };
    Lookup find_for_write(NodeIndex source, NodeIndex target);
    // `e` now joins the pair of `lookup` and is the newest edge between them.
    // No other lookup may come between the two calls.
    static void record(const Lookup& lookup, EdgeIndex e) noexcept {
        if (lookup.slot) *lookup.slot = e;
    }

    // Asks for the memory a later find of the pair needs.
    void prefetch(NodeIndex source, NodeIndex target) const noexcept {
        if (file_all_) edges_.prefetch(key(source, target));
    }

  private:
    // Longest walk before a source gets filed.
    static constexpr size_t kWalkLimit = 16;

    static uint64_t key(NodeIndex source, NodeIndex target) noexcept {
        return pair_key(source, target);
    }
    bool filed(NodeIndex source) const { return file_all_ || filed_sources_.contains(source); }
    void file_edges_of(NodeIndex source);
    // The walk of an unfiled source; files it when the walk runs long.
    EdgeIndex walk(NodeIndex source, NodeIndex target);

    const DirGraph& graph_;
    NameId type_;
    bool file_all_ = false;
    HashSet<NodeIndex> filed_sources_;
    U64Table edges_;
};

}  // namespace tw
