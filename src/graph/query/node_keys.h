// Where the chain reads a node's value for a condition key or a sort field:
// the node's own title or id, its type, or a property column of its type's
// table. Resolved once per key and table, so reading a node's value is one
// array access by its row.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/query/selection.h"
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

    // The value of every node of `nodes` into `cells`: nullptr for a stale
    // entry, missing() for a node that lacks the key. Slots and cells are
    // loaded ahead of use, so that scattered nodes (the children reached by a
    // traversal) do not wait on memory one at a time.
    void read_all(std::span<const NodeIndex> nodes, std::vector<const Value*>& cells) const {
        constexpr size_t kAhead = 16;
        cells.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (i + kAhead < nodes.size()) graph_->prefetch_node(nodes[i + kAhead]);
            const NodeIndex n = nodes[i];
            if (!graph_->is_live(n)) {
                cells[i] = nullptr;
                continue;
            }
            const Value* column = columns_[graph_->node_table_index(n)];
            cells[i] = column ? column + graph_->node_row(n) : missing();
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i + kAhead < cells.size() && cells[i + kAhead]) __builtin_prefetch(cells[i + kAhead]);
            if (cells[i] && cells[i]->is_absent()) cells[i] = missing();
        }
    }

    // read_all() of every entry of the level, group after group.
    void read_level(const SelectionLevel& level, std::vector<const Value*>& cells) const {
        if (level.groups().size() == 1) return read_all(level.groups().front().nodes, cells);
        read_all(level.get_all_nodes(), cells);
    }

    // The cell read_all() gives a node that lacks the key: a Null no column holds.
    static const Value* missing() noexcept {
        static const Value kMissing;
        return &kMissing;
    }

  private:
    const DirGraph* graph_;
    std::vector<const Value*> columns_;
};

}  // namespace tw
