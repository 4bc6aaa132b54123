// Whether a node list is one type's table read row by row: a level made by
// selecting one type usually is, and then its column cells can be read in
// storage order instead of looking every node up through its slot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The table whose live rows hold exactly `nodes`, in row order, if any.
std::optional<uint32_t> table_in_row_order(const DirGraph& graph, std::span<const NodeIndex> nodes);

// Rows handed over at a time, each range read while it is still in cache.
inline constexpr size_t kRowBlock = 4096;

// The table the level's note names, while the note still holds for `graph`.
inline std::optional<uint32_t> noted_table(const DirGraph& graph, const SelectionLevel& level) {
    const auto& note = level.rows_note();
    if (!note || note->stamp != graph.rows_stamp()) return std::nullopt;
    return note->table;
}

// The level's one group when its note still holds for `graph`: table `t`'s
// live rows in row order. Then rows(t, first, end) is called for the ranges
// for_each_leading_row_range would hand over for that list, without
// comparing it, and the result is true.
template <class Rows>
bool for_each_noted_row_range(const DirGraph& graph, const SelectionLevel& level, Rows&& rows) {
    const auto noted = noted_table(graph, level);
    if (!noted) return false;
    const uint32_t t = *noted;
    const NodeTable& table = graph.node_table(t);
    const size_t end = table.row_node.size();
    if (!table.free_rows.empty()) {
        rows(t, size_t{0}, end);
        return true;
    }
    for (size_t first = 0; first < end; first += kRowBlock) {
        rows(t, first, std::min(end, first + kRowBlock));
    }
    return true;
}

// The table whose live rows are the level's one group in row order: the
// noted one while the note holds, else table_in_row_order of the group.
inline std::optional<uint32_t> level_in_row_order(const DirGraph& graph,
                                                  const SelectionLevel& level) {
    if (const auto noted = noted_table(graph, level)) return noted;
    if (level.groups().size() != 1) return std::nullopt;
    return table_in_row_order(graph, level.groups().front().nodes);
}

// Walks the leading nodes of `nodes` that are the live rows of the first
// node's table in row order: calls rows(t, first, end) for ranges of rows
// of that table `t`, in order, whose live rows (those whose row_node is not
// kNoIndex) are the leading nodes, and returns how many leading nodes the
// ranges hold (0 when none, without calling rows). A table without free
// rows is compared with the list a block at a time, each block handed to
// rows() while it is still in cache; one with free rows only when the list
// is exactly its live rows. The caller takes the other nodes one by one.
template <class Rows>
size_t for_each_leading_row_range(const DirGraph& graph, std::span<const NodeIndex> nodes,
                                  Rows&& rows) {
    if (nodes.empty() || !graph.is_live(nodes[0])) return 0;
    const uint32_t t = graph.node_table_index(nodes[0]);
    const NodeTable& table = graph.node_table(t);
    if (!table.free_rows.empty()) {
        if (!table_in_row_order(graph, nodes)) return 0;
        rows(t, size_t{0}, table.row_node.size());
        return nodes.size();
    }
    const size_t limit = std::min(nodes.size(), table.row_node.size());
    const NodeIndex* const row_node = table.row_node.data();
    size_t matched = 0;
    while (matched < limit) {
        const size_t end = std::min(limit, matched + kRowBlock);
        if (!std::equal(nodes.data() + matched, nodes.data() + end, row_node + matched)) break;
        rows(t, matched, end);
        matched = end;
    }
    return matched;
}

// The node of table `t`'s first row when its rows hold the nodes first,
// first + 1, ... in order without a free row (a type loaded at once into an
// empty store): a node's row is then found from its index alone.
std::optional<NodeIndex> first_of_consecutive_rows(const DirGraph& graph, uint32_t t);

}  // namespace tw
