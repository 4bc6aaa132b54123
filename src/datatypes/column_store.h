// The typed, column-major table that a load converts its DataFrame into
// before it touches the graph. Each column has one kind; each cell is a value
// of that kind or missing (never Null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "datatypes/value_kinds.h"

namespace tw {

// A column type is the value kind of its cells, under the same number.
enum class ColumnType : uint8_t {
    UniqueId = 0,
    Int64 = 1,
    Float64 = 2,
    String = 3,
    Boolean = 4,
    DateTime = 5,
};

constexpr ValueKind value_kind_of(ColumnType type) noexcept {
    return static_cast<ValueKind>(type);
}

// The kind a column of values of `kind` has; nothing for Null and Absent.
constexpr std::optional<ColumnType> column_type_of(ValueKind kind) noexcept {
    if (!is_storable_kind(kind)) return std::nullopt;
    return static_cast<ColumnType>(kind);
}

static_assert(value_kind_of(ColumnType::UniqueId) == ValueKind::UniqueId &&
                  value_kind_of(ColumnType::Int64) == ValueKind::Int64 &&
                  value_kind_of(ColumnType::Float64) == ValueKind::Float64 &&
                  value_kind_of(ColumnType::String) == ValueKind::String &&
                  value_kind_of(ColumnType::Boolean) == ValueKind::Boolean &&
                  value_kind_of(ColumnType::DateTime) == ValueKind::DateTime,
              "each column type must be numbered as the value kind of its cells");
static_assert(is_storable_kind(ValueKind::DateTime) && !is_storable_kind(ValueKind::Null) &&
                  !is_storable_kind(ValueKind::Absent),
              "the storable kinds must be exactly those a column type names");

// "UniqueId", "Int64", "Float64", "String", "Boolean", "DateTime": the kind
// names (value_kind_name), also recorded as property types in the node-type
// metadata.
constexpr const char* column_type_name(ColumnType type) noexcept {
    return value_kind_name(value_kind_of(type));
}

// The kind a `column_types` override names ("int", "Float", "DATE", ...;
// matched case-insensitively), or nullopt for an unknown name.
std::optional<ColumnType> column_type_from_override(std::string_view type_name);

// One cell per row: a Value of `type`'s kind, or Value::absent() when the
// cell is missing. Holding the cells as Values lets a load move them into the
// graph's property columns without converting them again.
struct ColumnData {
    ColumnType type = ColumnType::String;
    std::vector<Value> cells;
    // The rows, ascending, of the cells that are missing because their text
    // had no UTF-8 form (a lone surrogate). A load reports them: unlike a
    // text that is not a number, such a cell held a value of its kind.
    std::vector<size_t> unencodable_rows = {};
};

struct TypedColumn {
    ColumnData data;
    std::string name;
    ColumnType kind = ColumnType::String;

    size_t row_count() const noexcept { return data.cells.size(); }
    // nullptr when the row is past the end or the cell is missing.
    const Value* cell(size_t row) const noexcept {
        if (row >= data.cells.size() || data.cells[row].is_absent()) return nullptr;
        return &data.cells[row];
    }
    std::optional<Value> get(size_t row) const {
        const Value* v = cell(row);
        return v ? std::optional<Value>(*v) : std::nullopt;
    }
};

class ColumnStore {
  public:
    ColumnStore() = default;
    // One empty column per (name, kind) pair, in order.
    explicit ColumnStore(const std::vector<std::pair<std::string, ColumnType>>& pairs);

    // Fails with "Column {} already exists" or "Data type mismatch for column {}"
    // (value_error).
    void add_column(std::string name, ColumnType kind, ColumnData data);

    size_t column_count() const noexcept { return columns_.size(); }
    const std::vector<TypedColumn>& columns() const noexcept { return columns_; }
    const TypedColumn& column(size_t position) const { return columns_[position]; }
    // Cells are moved out by the load that consumes the store.
    TypedColumn& mutable_column(size_t position) { return columns_[position]; }

    std::optional<size_t> column_index(std::string_view name) const;
    // `name` must be a column of the store.
    ColumnType column_type(std::string_view name) const;
    std::optional<Value> get(std::string_view name, size_t row) const;
    // The length of the first column; 0 without columns.
    size_t row_count() const noexcept { return columns_.empty() ? 0 : columns_[0].row_count(); }

  private:
    std::vector<TypedColumn> columns_;
    TextMap<size_t> index_by_name_;
};

}  // namespace tw
