/*
 * Decides whether a node list is exactly some table's live rows in row order, and whether a
 * table's rows hold consecutive node indices. Both read the table's row_node, in which a free row
 * holds kNoIndex.
 */
#include "graph/query/table_rows.h"

#include <algorithm>

namespace tw {

std::optional<uint32_t> table_in_row_order(const DirGraph& graph,
                                           std::span<const NodeIndex> nodes) {
    if (nodes.empty() || !graph.is_live(nodes[0])) return std::nullopt;
    const uint32_t t = graph.node_table_index(nodes[0]);
    const NodeTable& table = graph.node_table(t);
    // A cheap count check before any comparison: the live rows are all rows minus the free ones.
    if (table.row_node.size() - table.free_rows.size() != nodes.size()) return std::nullopt;
    if (table.free_rows.empty()) {
        if (!std::equal(nodes.begin(), nodes.end(), table.row_node.begin())) return std::nullopt;
        return t;
    }
    size_t i = 0;
    for (NodeIndex n : table.row_node) {
        if (n == kNoIndex) continue;
        if (nodes[i++] != n) return std::nullopt;
    }
    return t;
}

std::optional<NodeIndex> first_of_consecutive_rows(const DirGraph& graph, uint32_t t) {
    const NodeTable& table = graph.node_table(t);
    if (table.row_node.empty() || !table.free_rows.empty()) return std::nullopt;
    const NodeIndex first = table.row_node[0];
    for (size_t row = 0; row < table.row_node.size(); ++row) {
        // row_node [10,11,12] yields 10; [10,12,13] yields nothing because the second row breaks
        // the run.
        if (table.row_node[row] != first + row) return std::nullopt;
    }
    return first;
}

}  // namespace tw
