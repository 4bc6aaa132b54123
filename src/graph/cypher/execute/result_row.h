// The rows a Cypher query hands from clause to clause. A row binds names to
// nodes (by index: node fields are read from the store when needed), to
// single edges, to walked paths and to computed values.
#pragma once

#include <cstdint>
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
// pointer to the one kept copy (row_names.h).
template <class T>
class NameMap {
  public:
    const T* find(std::string_view name) const noexcept {
        for (const auto& entry : entries_) {
            if (entry.first.equals(name)) return &entry.second;
        }
        return nullptr;
    }
    // Replaces an entry of the same name.
    void set(std::string_view name, T value) {
        for (auto& entry : entries_) {
            if (entry.first.equals(name)) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(keep_row_name(name), std::move(value));
    }
    bool empty() const noexcept { return entries_.empty(); }
    size_t size() const noexcept { return entries_.size(); }
    void reserve(size_t n) { entries_.reserve(n); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

  private:
    std::vector<std::pair<RowName, T>> entries_;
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
};

struct ResultRow {
    NameMap<NodeIndex> node_bindings;
    NameMap<RowEdge> edge_bindings;
    NameMap<RowPath> path_bindings;
    NameMap<Value> values;

    static ResultRow from_values(NameMap<Value> values) {
        ResultRow row;
        row.values = std::move(values);
        return row;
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
