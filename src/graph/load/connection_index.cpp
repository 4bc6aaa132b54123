#include "graph/load/connection_index.h"

namespace tw {

ConnectionIndex::ConnectionIndex(const DirGraph& graph, NameId type, size_t expected)
    : graph_(graph), type_(type) {
    if (type_ == kNoIndex) {
        // No edge has the type yet: everything the owner asks about is
        // something it added itself.
        file_all_ = true;
    } else if (expected * 4 >= graph_.edge_count()) {
        // Filing every source costs one pass over the edges, no more than
        // a few times what the owner is about to write anyway.
        for (NodeIndex n = 0; n < graph_.node_slot_count(); ++n) {
            if (graph_.is_live(n)) file_edges_of(n);
        }
        file_all_ = true;
    }
    if (file_all_) edges_.reserve(edges_.size() + expected);
}

void ConnectionIndex::file_edges_of(NodeIndex source) {
    for (EdgeIndex e = graph_.first_out(source); e != kNoIndex; e = graph_.next_out(e)) {
        // Newest first: the first edge filed for a pair is the one a walk finds.
        if (graph_.edge_type(e) == type_) edges_.try_emplace(key(source, graph_.edge_target(e)), e);
    }
}

EdgeIndex ConnectionIndex::walk(NodeIndex source, NodeIndex target) {
    if (type_ == kNoIndex) return kNoIndex;
    size_t steps = 0;
    for (EdgeIndex e = graph_.first_out(source); e != kNoIndex; e = graph_.next_out(e)) {
        if (++steps > kWalkLimit) {
            file_edges_of(source);
            filed_sources_.insert(source);
            const uint32_t* found = edges_.find(key(source, target));
            return found ? *found : kNoIndex;
        }
        if (graph_.edge_target(e) == target && graph_.edge_type(e) == type_) return e;
    }
    return kNoIndex;
}

EdgeIndex ConnectionIndex::find(NodeIndex source, NodeIndex target) {
    if (!filed(source)) return graph_.is_live(source) ? walk(source, target) : kNoIndex;
    const uint32_t* found = edges_.find(key(source, target));
    return found ? *found : kNoIndex;
}

ConnectionIndex::Lookup ConnectionIndex::find_for_write(NodeIndex source, NodeIndex target) {
    // A filed source is live: the owner adds edges between live nodes only.
    if (!filed(source)) {
        if (!graph_.is_live(source)) return {kNoIndex, nullptr};
        const EdgeIndex existing = walk(source, target);
        // The walk may just have filed the source.
        if (!filed(source)) return {existing, nullptr};
    }
    auto [slot, inserted] = edges_.try_emplace(key(source, target), kNoIndex);
    return {inserted ? kNoIndex : *slot, slot};
}

}  // namespace tw
