// Where the chain reads a node's value for a condition key or a sort field:
// the node's own title or id, its type, or a property column of its type's
// table. Resolved once per key and table, so reading a node's value is one
// array access by its row.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/query/selection.h"
#include "graph/query/table_rows.h"
#include "graph/store/dir_graph.h"

namespace tw {

enum class KeySource : uint8_t { Title, Id, Type, Property };

struct NodeKey {
    KeySource source = KeySource::Property;
    std::optional<NameId> property;  // Property: none when no node has it
};

// "title" and "id" always name the node's own fields; "type" names the node
// type only where `type_is_fixed` (conditions), else a property (sort fields).
inline NodeKey resolve_node_key(const DirGraph& graph, std::string_view key, bool type_is_fixed) {
    if (key == "title") return {KeySource::Title, std::nullopt};
    if (key == "id") return {KeySource::Id, std::nullopt};
    if (type_is_fixed && key == "type") return {KeySource::Type, std::nullopt};
    return {KeySource::Property, graph.find_name(key)};
}

// The column of table `t` holding the key, indexed by row; nullptr when the
// table's nodes lack it. Not for KeySource::Type, whose value is the table's.
inline const Value* key_column(const DirGraph& graph, uint32_t t, const NodeKey& key) {
    const NodeTable& table = graph.node_table(t);
    switch (key.source) {
        case KeySource::Title:
            return table.titles.data();
        case KeySource::Id:
            return table.ids.data();
        case KeySource::Type:
            return nullptr;
        case KeySource::Property:
            break;
    }
    if (!key.property) return nullptr;
    auto column = table.props.find_column(*key.property);
    return column ? table.props.column(*column).data() : nullptr;
}

// Reads one key of many nodes: the key's column in every node table,
// resolved once up front.
class NodeKeyReader {
  public:
    NodeKeyReader(const DirGraph& graph, const NodeKey& key) : graph_(&graph) {
        columns_.reserve(graph.node_table_count());
        for (size_t t = 0; t < graph.node_table_count(); ++t) {
            columns_.push_back(key_column(graph, static_cast<uint32_t>(t), key));
        }
    }

    // The live node's value, or nullptr when it lacks the key.
    const Value* read(NodeIndex n) const noexcept {
        const Value* column = columns_[graph_->node_table_index(n)];
        if (!column) return nullptr;
        const Value* value = column + graph_->node_row(n);
        return value->is_absent() ? nullptr : value;
    }

    // Calls fn(group position, cell) for every entry of the level, in level
    // order: the cell is nullptr for a stale entry and missing() for a node
    // that lacks the key. Entries are read in chunks whose slots and cells
    // are loaded ahead of use, so that scattered nodes (the children reached
    // by a traversal) do not wait on memory one at a time.
    template <class Fn>
    void for_each_cell(const SelectionLevel& level, Fn&& fn) const {
        constexpr size_t kChunk = 512;
        constexpr size_t kAhead = 64;
        constexpr size_t kGroupsAhead = 16;
        NodeIndex nodes[kChunk];
        uint32_t groups[kChunk];
        const Value* cells[kChunk];
        const auto& all = level.groups();
        if (all.size() == 1) {
            // One group, most often a whole type: its column in storage
            // order when the group lists the table's rows, else no reading
            // ahead.
            const std::vector<NodeIndex>& nodes = all.front().nodes;
            if (const auto t = level_in_row_order(*graph_, level)) return for_each_row_cell(*t, fn);
            for_each_index_counted(nodes.size(), [&](uint64_t i) {
                fn(0, cell_of(nodes[i]));
                return true;
            });
            return;
        }
        const ConsecutiveColumn consecutive = consecutive_column();
        const auto in_consecutive = [&](NodeIndex n) {
            return n - consecutive.first < consecutive.rows;
        };
        size_t g = 0;
        size_t i = 0;
        while (true) {
            size_t count = 0;
            for (; g < all.size() && count < kChunk; ++g, i = 0) {
                // Each group's list lies apart from the others': with many
                // small groups, waiting for each list in turn costs more
                // than reading the cells.
                if (g + kGroupsAhead < all.size()) {
                    __builtin_prefetch(all[g + kGroupsAhead].nodes.data());
                }
                const std::vector<NodeIndex>& list = all[g].nodes;
                const size_t take = std::min(kChunk - count, list.size() - i);
                for (size_t k = 0; k < take; ++k) {
                    nodes[count] = list[i + k];
                    groups[count++] = static_cast<uint32_t>(g);
                }
                i += take;
                if (i < list.size()) break;
            }
            if (count == 0) return;
            // A chunk counts as work at once: the check stays out of the
            // walk over its entries.
            poll_cancellation(count);
            for (size_t k = 0; k < count; ++k) {
                if (k + kAhead < count && !in_consecutive(nodes[k + kAhead])) {
                    graph_->prefetch_node(nodes[k + kAhead]);
                }
                const NodeIndex n = nodes[k];
                if (in_consecutive(n)) {
                    // No slot to read: the node's row follows from its index.
                    cells[k] = consecutive.column + (n - consecutive.first);
                    __builtin_prefetch(cells[k]);
                    continue;
                }
                if (!graph_->is_live(n)) {
                    cells[k] = nullptr;
                    continue;
                }
                const Value* column = columns_[graph_->node_table_index(n)];
                cells[k] = column ? column + graph_->node_row(n) : missing();
                __builtin_prefetch(cells[k]);
            }
            for (size_t k = 0; k < count; ++k) {
                const Value* cell = cells[k];
                fn(groups[k], cell && cell->is_absent() ? missing() : cell);
            }
        }
    }

    // Calls fn(0, cell) for the live rows of table `t`, in row order, with
    // the cells for_each_cell() gives their nodes.
    template <class Fn>
    void for_each_row_cell(uint32_t t, Fn&& fn) const {
        const Value* const none = missing();
        const std::vector<NodeIndex>& row_node = graph_->node_table(t).row_node;
        const bool has_free_rows = !graph_->node_table(t).free_rows.empty();
        const Value* const column = columns_[t];
        for_each_index_counted(row_node.size(), [&](uint64_t row) {
            if (has_free_rows && row_node[row] == kNoIndex) return true;
            if (column) __builtin_prefetch(column + row + kColumnAhead);
            const Value* cell = column ? column + row : none;
            fn(0, cell->is_absent() ? none : cell);
            return true;
        });
    }

    // The key's column in table `t`, indexed by row; nullptr when the
    // table's nodes lack the key.
    const Value* column(uint32_t t) const noexcept { return columns_[t]; }

    // The cell of one entry, as for_each_cell() gives it.
    const Value* cell_of(NodeIndex n) const noexcept {
        if (!graph_->is_live(n)) return nullptr;
        const Value* column = columns_[graph_->node_table_index(n)];
        if (!column) return missing();
        const Value* cell = column + graph_->node_row(n);
        return cell->is_absent() ? missing() : cell;
    }

    // The cell for_each_cell() gives a node that lacks the key: a Null no column holds.
    static const Value* missing() noexcept { return &kMissing; }

  private:
    // The column of the largest table holding the key whose rows are
    // consecutive nodes (first_of_consecutive_rows); rows == 0 when none is.
    struct ConsecutiveColumn {
        NodeIndex first = 0;
        NodeIndex rows = 0;
        const Value* column = nullptr;
    };
    ConsecutiveColumn consecutive_column() const {
        ConsecutiveColumn best;
        for (uint32_t t = 0; t < columns_.size(); ++t) {
            const size_t rows = graph_->node_table(t).row_node.size();
            if (!columns_[t] || rows <= best.rows) continue;
            if (const auto first = first_of_consecutive_rows(*graph_, t)) {
                best = {*first, static_cast<NodeIndex>(rows), columns_[t]};
            }
        }
        return best;
    }

    // Cells read ahead of a column walk: the loads of one cell after
    // another are too few to keep memory busy on their own.
    static constexpr size_t kColumnAhead = 64;
    static inline const Value kMissing;

    const DirGraph* graph_;
    std::vector<const Value*> columns_;
};

}  // namespace tw
