// Restoring node and edge slots at given indices: used when a saved store is
// read back and when vacuum() rebuilds a compacted one. Nodes arrive before
// their final slots are known, so they are appended densely first and spread
// out once the vacant slots are known; edges are linked only at the end, after
// the caller has checked their endpoints against the final slots.
#include "datatypes/errors.h"
#include "graph/store/dir_graph.h"

namespace tw {

void DirGraph::clear_storage() {
    renew_rows_stamp();
    renew_slots_stamp();
    nodes_.clear();
    edges_.clear();
    node_tables_.clear();
    edge_tables_.clear();
    node_table_of_type_.clear();
    edge_table_of_type_.clear();
    live_nodes_ = live_edges_ = 0;
    free_node_head_ = free_edge_head_ = kNoIndex;
    // They name slots that are gone.
    id_indices_.clear();
    ++edge_version_;  // also when no edge is linked again afterwards
    // No edge is linked now; link_restored_edges links them in ascending index.
    lists_follow_edge_index_ = true;
    linked_bound_ = 0;
}

NodeIndex DirGraph::append_restored_node(NameId type, Value id, Value title) {
    renew_rows_stamp();
    renew_slots_stamp();
    if (nodes_.size() >= kNoIndex) throw InternalFailure("node index space exhausted");
    const uint32_t t = ensure_node_table(type);
    const auto n = static_cast<NodeIndex>(nodes_.size());
    nodes_.emplace_back();
    nodes_[n].table = t;
    nodes_[n].row = take_row(node_tables_[t], n, std::move(id), std::move(title));
    ++live_nodes_;
    return n;
}

void DirGraph::place_restored_nodes(const std::vector<NodeIndex>& vacant) {
    renew_rows_stamp();
    renew_slots_stamp();
    if (vacant.empty()) return;
    const size_t total = nodes_.size() + vacant.size();
    if (live_nodes_ != nodes_.size() || total >= kNoIndex) {
        throw InternalFailure("restored nodes must be dense and fit the index space");
    }
    std::vector<NodeSlot> placed(total);
    size_t next_vacant = 0;
    size_t next_node = 0;
    for (size_t position = 0; position < total; ++position) {
        if (next_vacant < vacant.size() && vacant[next_vacant] == position) {
            ++next_vacant;
            placed[position].row = free_node_head_;
            free_node_head_ = static_cast<NodeIndex>(position);
            continue;
        }
        if (next_node == nodes_.size()) throw InternalFailure("vacant node slots out of order");
        NodeSlot& slot = placed[position] = nodes_[next_node++];
        node_tables_[slot.table].row_node[slot.row] = static_cast<NodeIndex>(position);
    }
    if (next_vacant != vacant.size()) throw InternalFailure("vacant node slots out of order");
    nodes_ = std::move(placed);
}

EdgeIndex DirGraph::append_restored_edge(NodeIndex source, NodeIndex target, NameId type) {
    if (edges_.size() >= kNoIndex) throw InternalFailure("edge index space exhausted");
    const uint32_t t = ensure_edge_table(type);
    EdgeTable& table = edge_tables_[t];
    const auto row = static_cast<uint32_t>(table.props.row_count());
    table.props.resize_rows(row + 1);
    const auto e = static_cast<EdgeIndex>(edges_.size());
    EdgeSlot& slot = edges_.emplace_back();
    slot.source = source;
    slot.target = target;
    slot.table = t;
    slot.row = row;
    ++live_edges_;
    return e;
}

void DirGraph::append_vacant_edge_slot() {
    if (edges_.size() >= kNoIndex) throw InternalFailure("edge index space exhausted");
    edges_.emplace_back();
}

void DirGraph::link_restored_edges() {
    for (size_t i = 0; i < edges_.size(); ++i) {
        const auto e = static_cast<EdgeIndex>(i);
        EdgeSlot& slot = edges_[e];
        if (slot.source == kNoIndex) {
            slot.next_out = free_edge_head_;
            free_edge_head_ = e;
            continue;
        }
        if (!is_live(slot.source) || !is_live(slot.target)) {
            throw InternalFailure("a restored edge names a vacant node slot");
        }
        link_edge(e);
    }
}

}  // namespace tw
