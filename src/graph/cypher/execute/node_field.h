// How Cypher reads `n.key` for a node variable n: id, name/title and
// type/label/node_type name the node's own fields, every other key a
// property. A reader resolves the key once and keeps the column of the
// last table it read, so reading many nodes is an array access each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "datatypes/value.h"
#include "graph/cypher/parse/node_field_names.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

class NodeFieldReader {
  public:
    NodeFieldReader(const DirGraph& graph, std::string_view key);

    // The node's value; Null when it lacks the property or is gone.
    Value read(NodeIndex n) const {
        const Value* cell = held(n);
        return cell ? *cell : cached_constant_;
    }

    // Whether read_in_place() may be used: a type is computed, not stored.
    bool reads_in_place() const noexcept { return field_ != NodeField::Type; }
    // The stored value itself (Null when gone or missing), valid while the
    // store is unchanged; only for fields that read in place.
    const Value& read_in_place(NodeIndex n) const {
        const Value* cell = held(n);
        return cell ? *cell : null_value();
    }

    // out[i] = read(nodes[i]) (kNoIndex reads as Null), loading the nodes
    // and their cells ahead of use: scattered nodes do not wait on memory
    // one at a time.
    void read_many(std::span<const NodeIndex> nodes, Value* out) const;
    // out[i] = &read_in_place(nodes[i]), loaded ahead as read_many does:
    // no value is copied, so a text's count of owners is not touched.
    void read_many_in_place(std::span<const NodeIndex> nodes, const Value** out) const;

    // The column of table t that holds the key, indexed by row (an absent
    // cell reads as Null); nullptr when every node of the table reads as
    // `constant`, which it then sets.
    const Value* column(uint32_t t, Value& constant) const;

  private:
    static const Value& null_value() noexcept {
        static const Value kNull;
        return kNull;
    }
    // The value held for the node (Null when it is gone or the cell is
    // absent); nullptr when its table reads as the cached constant.
    const Value* held(NodeIndex n) const {
        if (!graph_->is_live(n)) return &null_value();
        const uint32_t t = graph_->node_table_index(n);
        if (t != cached_table_) {
            cached_table_ = t;
            cached_column_ = column(t, cached_constant_);
        }
        if (!cached_column_) return nullptr;
        const Value& cell = cached_column_[graph_->node_row(n)];
        return cell.is_absent() ? &null_value() : &cell;
    }

    // Calls fn(i) for each nodes[i] in turn, loading later nodes and their
    // cells ahead. The nodes count as work that Ctrl-C can stop, a chunk at
    // a time: millions of them take a good part of a second.
    template <class Fn>
    void visit_ahead(std::span<const NodeIndex> nodes, Fn&& fn) const;

    const DirGraph* graph_;
    NodeField field_;
    std::optional<NameId> property_;
    mutable uint32_t cached_table_ = kNoIndex;
    mutable const Value* cached_column_ = nullptr;
    mutable Value cached_constant_;
};

}  // namespace tw::cypher
