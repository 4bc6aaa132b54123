// A node type read through its table instead of its node list. The two
// hold the same nodes in a consistent store; a scan of the table reads the
// columns in order and needs no node slot, but it must put the nodes back
// into ascending index to give the order the node list gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The type's table when its node list holds as many nodes as the table
// has live rows (the list is what matches read otherwise).
inline std::optional<uint32_t> table_agreeing_with_type_list(const DirGraph& graph, NameId type) {
    const std::optional<uint32_t> t = graph.find_node_table(type);
    if (!t) return std::nullopt;
    const NodeTable& table = graph.node_table(*t);
    const size_t listed = graph.type_node_count(type);
    if (listed != table.row_node.size() - table.free_rows.size()) return std::nullopt;
    return t;
}

// Calls fn(node) for the live rows r for which keep(r) holds, in row order.
// The rows count as work for cancellation, a chunk at a time: a scan that
// keeps nothing is repeated once per row of an enclosing match.
template <class Keep, class Fn>
void for_each_kept_row(const NodeTable& table, Keep&& keep, Fn&& fn) {
    const std::vector<NodeIndex>& row_node = table.row_node;
    for_each_index_counted(row_node.size(), [&](uint64_t i) {
        const auto r = static_cast<uint32_t>(i);
        if (row_node[r] != kNoIndex && keep(r)) fn(row_node[r]);
        return true;
    });
}

// The nodes of the live rows r for which keep(r) holds, in ascending index.
template <class Keep>
std::vector<NodeIndex> ascending_nodes_of_rows(const NodeTable& table, Keep&& keep) {
    std::vector<NodeIndex> nodes;
    for_each_kept_row(table, keep, [&](NodeIndex n) { nodes.push_back(n); });
    // Rows follow the nodes' order unless slots were reused.
    if (!std::is_sorted(nodes.begin(), nodes.end())) std::sort(nodes.begin(), nodes.end());
    return nodes;
}

}  // namespace tw
