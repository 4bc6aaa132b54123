/*
 * Maps one node type's ids to node indices in one of three forms. `build` falls back to the
 * general lookup as soon as a live id is not a UniqueId. Otherwise it uses a dense array when the
 * ids span at most four slots per live node, and a compact table when they do not. `through` only
 * points at an existing id index. `find` tries the forms in a fixed order: the index, then the
 * general map, then the array or the table.
 */
#include "graph/load/endpoint_ids.h"

#include <algorithm>

#include "datatypes/id_key.h"
#include "graph/load/load_id_index.h"

namespace tw {

EndpointIds EndpointIds::build(const DirGraph& graph, std::string_view node_type) {
    EndpointIds ids;
    const auto type = graph.find_name(node_type);
    const auto t = type ? graph.find_node_table(*type) : std::nullopt;
    if (!t) return ids;
    const NodeTable& table = graph.node_table(*t);
    size_t live = 0;
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    // The first pass finds the id range and counts the live nodes.
    for (size_t row = 0; row < table.row_node.size(); ++row) {
        if (table.row_node[row] == kNoIndex) continue;
        if (table.ids[row].kind() != ValueKind::UniqueId) {
            ids.general_ = TypeLookup::build_ids(graph, node_type);
            return ids;
        }
        const uint32_t id = table.ids[row].as_unique_id();
        low = std::min(low, id);
        high = std::max(high, id);
        ++live;
    }
    if (live == 0) return ids;
    // The array costs 4 bytes per id in the range, the table 16 per slot at
    // most 70% full.
    const uint64_t span = uint64_t(high) - low + 1;
    // Example: 100 live ids within 0..399 give a span of 400 <= 400, so the array is used; ids
    // reaching 1000 give the table.
    if (span <= 4 * uint64_t(live)) {
        ids.base_ = low;
        ids.dense_.assign(span, kNoIndex);
        for (size_t row = 0; row < table.row_node.size(); ++row) {
            const NodeIndex n = table.row_node[row];
            if (n == kNoIndex) continue;
            NodeIndex& entry = ids.dense_[table.ids[row].as_unique_id() - low];
            // Of several nodes with one id, the higher node index wins.
            if (entry == kNoIndex || entry < n) entry = n;
        }
        return ids;
    }
    ids.compact_.reserve(live);
    for (size_t row = 0; row < table.row_node.size(); ++row) {
        const NodeIndex n = table.row_node[row];
        if (n == kNoIndex) continue;
        auto [entry, inserted] = ids.compact_.try_emplace(table.ids[row].as_unique_id(), n);
        // Same rule as the array: a duplicate id keeps the higher node index.
        if (!inserted && *entry < n) *entry = n;
    }
    return ids;
}

EndpointIds EndpointIds::through(const IdIndex& index) {
    EndpointIds ids;
    ids.indexed_ = &index;
    return ids;
}

std::optional<NodeIndex> EndpointIds::find(const Value& id) const {
    if (indexed_) return find_load_id(*indexed_, id);
    if (general_) return general_->find_by_id(id);
    const auto key = unique_id_number(id);
    if (!key) return std::nullopt;
    if (!dense_.empty()) {
        // An id below base_ wraps to a huge value, so the single bound check rejects ids on both
        // sides of the range.
        const uint64_t at = uint64_t(*key) - base_;
        if (at >= dense_.size() || dense_[at] == kNoIndex) return std::nullopt;
        return dense_[at];
    }
    const uint32_t* found = compact_.find(*key);
    return found ? std::optional<NodeIndex>(*found) : std::nullopt;
}

}  // namespace tw
