// Properties of the rows of one node type or one connection type, stored as
// one dense column per property name. A row without the property holds the
// Absent marker, so "missing" and a stored Null stay distinct.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/store/ids.h"

namespace tw {

class PropertyColumns {
  public:
    PropertyColumns() = default;
    // A copy asks for Ctrl-C as it goes, a chunk of cells at a time (see
    // StopPointOnCopy): a column of millions of texts takes a good part of
    // a second to copy.
    PropertyColumns(const PropertyColumns& other)
        : rows_(other.rows_), names_(other.names_), positions_(other.positions_) {
        columns_.reserve(other.columns_.size());
        for (const auto& column : other.columns_) {
            std::vector<Value>& copy = columns_.emplace_back();
            copy.reserve(column.size());
            for (size_t begin = 0; begin < column.size(); begin += kWorkUnitsPerCheck) {
                const size_t end = std::min<size_t>(column.size(), begin + kWorkUnitsPerCheck);
                poll_cancellation(end - begin);
                copy.insert(copy.end(), column.begin() + begin, column.begin() + end);
            }
        }
    }
    PropertyColumns& operator=(const PropertyColumns& other) {
        if (this != &other) *this = PropertyColumns(other);
        return *this;
    }
    PropertyColumns(PropertyColumns&&) noexcept = default;
    PropertyColumns& operator=(PropertyColumns&&) noexcept = default;
    ~PropertyColumns() = default;

    size_t row_count() const noexcept { return rows_; }
    size_t column_count() const noexcept { return names_.size(); }
    NameId column_name(size_t column) const { return names_[column]; }
    const std::vector<Value>& column(size_t column) const { return columns_[column]; }
    std::vector<Value>& mutable_column(size_t column) { return columns_[column]; }

    // Position of the column for `name`, or nullopt.
    std::optional<size_t> find_column(NameId name) const {
        auto found = positions_.find(name);
        if (found == positions_.end()) return std::nullopt;
        return found->second;
    }
    // Position of the column for `name`, created (all Absent) when missing.
    size_t ensure_column(NameId name) {
        auto found = positions_.find(name);
        if (found != positions_.end()) return found->second;
        const size_t position = names_.size();
        names_.push_back(name);
        columns_.emplace_back(rows_, Value::absent());
        positions_.emplace(name, position);
        return position;
    }

    // The column for `name` replaced by `cells` (one per row), created when
    // missing; returns its position.
    size_t put_column(NameId name, std::vector<Value>&& cells) {
        auto found = positions_.find(name);
        if (found != positions_.end()) {
            columns_[found->second] = std::move(cells);
            return found->second;
        }
        const size_t position = names_.size();
        names_.push_back(name);
        columns_.push_back(std::move(cells));
        positions_.emplace(name, position);
        return position;
    }

    // Grows every column to `rows` rows with Absent cells.
    void resize_rows(size_t rows) {
        rows_ = rows;
        for (auto& column : columns_) column.resize(rows, Value::absent());
    }
    void reserve_rows(size_t rows) {
        for (auto& column : columns_) column.reserve(rows);
    }

    // The value of `name` in `row`, or nullptr when the row lacks it.
    const Value* get(uint32_t row, NameId name) const {
        auto found = positions_.find(name);
        if (found == positions_.end()) return nullptr;
        const Value& v = columns_[found->second][row];
        return v.is_absent() ? nullptr : &v;
    }
    void set(uint32_t row, NameId name, Value value) {
        columns_[ensure_column(name)][row] = std::move(value);
    }
    // Removes `name` from `row`; returns the value it had.
    std::optional<Value> take(uint32_t row, NameId name) {
        auto found = positions_.find(name);
        if (found == positions_.end()) return std::nullopt;
        Value& cell = columns_[found->second][row];
        if (cell.is_absent()) return std::nullopt;
        Value old = std::move(cell);
        cell = Value::absent();
        return old;
    }
    void clear_row(uint32_t row) {
        for (auto& column : columns_) column[row] = Value::absent();
    }
    // Calls fn(NameId, const Value&) for each property the row has, in column order.
    template <class Fn>
    void for_each_in_row(uint32_t row, Fn&& fn) const {
        for (size_t c = 0; c < names_.size(); ++c) {
            const Value& v = columns_[c][row];
            if (!v.is_absent()) fn(names_[c], v);
        }
    }
    bool row_has_any(uint32_t row) const {
        for (const auto& column : columns_) {
            if (!column[row].is_absent()) return true;
        }
        return false;
    }

  private:
    size_t rows_ = 0;
    std::vector<NameId> names_;
    std::vector<std::vector<Value>> columns_;
    HashMap<NameId, size_t> positions_;
};

}  // namespace tw
