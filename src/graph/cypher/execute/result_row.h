// The rows a Cypher query hands from clause to clause. A row binds names to
// nodes (by index: node fields are read from the store when needed), to
// single edges, to walked paths and to computed values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.h"
#include "graph/cypher/execute/row_names.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

// A row holds few names, so a flat list beats a hash map both in lookups and
// in the copies that every derived row makes. Each entry holds its name as a
// pointer to the one kept copy (row_names.h). The first kInline entries live
// in the map itself: a row of a few bindings is no heap block of its own, so
// millions of rows are made without an allocation each and, when Ctrl-C
// stops a query, dropped without a free each.
template <class T, uint32_t kInline>
class NameMap {
    using Entry = std::pair<RowName, T>;

  public:
    NameMap() noexcept {}
    NameMap(const NameMap& other) { append_copies(other); }
    NameMap(NameMap&& other) noexcept { take_entries(other); }
    NameMap& operator=(const NameMap& other) {
        if (this != &other) {
            destroy_entries();
            append_copies(other);
        }
        return *this;
    }
    NameMap& operator=(NameMap&& other) noexcept {
        if (this != &other) {
            release();
            take_entries(other);
        }
        return *this;
    }
    // Writes nothing: millions of rows are dropped at once after a stop.
    ~NameMap() {
        std::destroy_n(data(), size_);
        if (on_heap()) ::operator delete(storage_.heap);
    }

    const T* find(std::string_view name) const noexcept {
        for (const Entry& entry : *this) {
            if (entry.first.equals(name)) return &entry.second;
        }
        return nullptr;
    }
    // Replaces an entry of the same name.
    void set(std::string_view name, T value) {
        Entry* entries = data();
        for (uint32_t i = 0; i < size_; ++i) {
            if (entries[i].first.equals(name)) {
                entries[i].second = std::move(value);
                return;
            }
        }
        if (size_ == capacity_) grow(size_ + 1);
        new (data() + size_) Entry(keep_row_name(name), std::move(value));
        ++size_;
    }
    // Removes the entry of `name`, if any; the others keep their order.
    void erase(std::string_view name) noexcept {
        Entry* entries = data();
        for (uint32_t i = 0; i < size_; ++i) {
            if (!entries[i].first.equals(name)) continue;
            std::move(entries + i + 1, entries + size_, entries + i);
            std::destroy_at(entries + size_ - 1);
            --size_;
            return;
        }
    }
    bool empty() const noexcept { return size_ == 0; }
    size_t size() const noexcept { return size_; }
    void reserve(size_t n) {
        if (n > capacity_) grow(n);
    }
    const Entry* begin() const noexcept { return data(); }
    const Entry* end() const noexcept { return data() + size_; }

  private:
    bool on_heap() const noexcept { return capacity_ > kInline; }
    Entry* data() noexcept {
        return on_heap() ? storage_.heap : reinterpret_cast<Entry*>(storage_.inline_bytes);
    }
    const Entry* data() const noexcept {
        return on_heap() ? storage_.heap : reinterpret_cast<const Entry*>(storage_.inline_bytes);
    }

    void destroy_entries() noexcept {
        std::destroy_n(data(), size_);
        size_ = 0;
    }
    // Back to no entries and the inline room.
    void release() noexcept {
        destroy_entries();
        if (on_heap()) ::operator delete(storage_.heap);
        capacity_ = kInline;
    }
    // Room for at least n entries, the ones held moved along.
    void grow(size_t n) {
        const size_t capacity = std::max<size_t>({n, size_t{2} * capacity_, 4});
        Entry* moved = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
        Entry* entries = data();
        std::uninitialized_move_n(entries, size_, moved);
        std::destroy_n(entries, size_);
        if (on_heap()) ::operator delete(storage_.heap);
        storage_.heap = moved;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    // Called on an empty map.
    void append_copies(const NameMap& other) {
        reserve(other.size_);
        Entry* entries = data();
        for (const Entry& entry : other) {
            new (entries + size_) Entry(entry);
            ++size_;
        }
    }
    // Called on an empty map with the inline room: takes the heap block of
    // `other`, or moves its inline entries; `other` is left empty.
    void take_entries(NameMap& other) noexcept {
        if (other.on_heap()) {
            storage_.heap = other.storage_.heap;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.capacity_ = kInline;
            other.size_ = 0;
            return;
        }
        std::uninitialized_move_n(other.data(), other.size_, data());
        size_ = other.size_;
        other.destroy_entries();
    }

    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    union Storage {
        Entry* heap;
        alignas(Entry) unsigned char inline_bytes[kInline == 0 ? 1 : kInline * sizeof(Entry)];
    } storage_;
};

// A matched single edge: the stored edge and its own stored ends, whichever
// way the pattern's arrow pointed.
struct RowEdge {
    EdgeIndex edge = kNoIndex;
    NameId connection_type = kNoIndex;
    NodeIndex source = kNoIndex;
    NodeIndex target = kNoIndex;
};

struct RowPathStep {
    NodeIndex node;
    NameId connection_type;  // kNoIndex: none (the last node of a shortest path)
};

// A walked path. A variable-length edge lists one step per hop (the start is
// not listed); a shortest path lists every node, start included, each with
// the type of the hop that leaves it.
struct RowPath {
    std::vector<RowPathStep> steps;
    uint32_t hops = 0;
    NodeIndex source = kNoIndex;
    NodeIndex target = kNoIndex;

    // Whether the start node is the first step (a shortest path).
    bool lists_start_node() const noexcept { return steps.size() == size_t{hops} + 1; }

    // The walk read alike from both layouts: where it starts, and the type
    // and the node reached of each hop (0 to hops - 1).
    NodeIndex start_node() const noexcept {
        return lists_start_node() ? steps.front().node : source;
    }
    NameId hop_type(size_t hop) const noexcept { return steps[hop].connection_type; }
    NodeIndex hop_node(size_t hop) const noexcept {
        return steps[lists_start_node() ? hop + 1 : hop].node;
    }
};

// Rows mostly bind a node or two and a value or two. Edges and paths take
// a heap block as before: room for them in every row would make each row a
// quarter larger, memory that millions of rows fault in, sweep and give back.
using RowNodes = NameMap<NodeIndex, 2>;
using RowEdges = NameMap<RowEdge, 0>;
using RowPaths = NameMap<RowPath, 0>;
using RowValues = NameMap<Value, 2>;

struct ResultRow {
    RowNodes node_bindings;
    RowEdges edge_bindings;
    RowPaths path_bindings;
    RowValues values;

    static ResultRow from_values(RowValues values) {
        ResultRow row;
        row.values = std::move(values);
        return row;
    }

    // Whether a node, edge or path is bound under `name`.
    bool binds(std::string_view name) const noexcept {
        return node_bindings.find(name) || edge_bindings.find(name) || path_bindings.find(name);
    }

    // Sets the value of `name`. A value replaces whatever the row bound
    // under the name: `WITH n.name AS n` or `UNWIND ... AS n` leaves `n` a
    // value, and a later clause must not find the old node under it.
    void give_value(std::string_view name, Value value) {
        values.set(name, std::move(value));
        node_bindings.erase(name);
        edge_bindings.erase(name);
        path_bindings.erase(name);
    }

    // Takes over the node, edge and path binding of `name` that `from` has.
    void copy_bindings_of(const std::string& name, const ResultRow& from) {
        if (const NodeIndex* n = from.node_bindings.find(name)) node_bindings.set(name, *n);
        if (const RowEdge* e = from.edge_bindings.find(name)) edge_bindings.set(name, *e);
        if (const RowPath* p = from.path_bindings.find(name)) path_bindings.set(name, *p);
    }
};

struct ResultSet {
    std::vector<ResultRow> rows;
    std::vector<std::string> columns;  // empty until a RETURN or WITH
};

// What a run hands back: one value per column in every row, kept column by
// column so that no row is an allocation of its own and a column reads as
// one array.
struct QueryResult {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> cells;  // cells[column][row]

    // No columns, no rows: a result that returns nothing.
    size_t row_count() const noexcept { return cells.empty() ? 0 : cells.front().size(); }
    const Value& at(size_t row, size_t column) const noexcept { return cells[column][row]; }
    // Empty columns for `columns`, room made for `rows`.
    void start_columns(std::vector<std::string> names, size_t rows) {
        columns = std::move(names);
        cells.assign(columns.size(), {});
        for (std::vector<Value>& column : cells) column.reserve(rows);
    }
};

}  // namespace tw::cypher
