/*
 * Maps override type names to column kinds and keeps a table of typed columns, reached by position
 * or by name. The name index maps each name to its position in columns_. It is filled in step with
 * push_back, so the two stay consistent. Lookups by name go through column_index, which gives
 * nothing for an unknown name.
 */
#include "datatypes/column_store.h"

#include <array>
#include <cctype>

#include "datatypes/errors.h"

namespace tw {

std::optional<ColumnType> column_type_from_override(std::string_view type_name) {
    // The name is lowercased through unsigned char first, so "INT" and "Int" both find the "int"
    // entry. A name not in the table gives nullopt.
    std::string lower(type_name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        std::string_view name;
        ColumnType kind;
    };
    static constexpr std::array<Entry, 17> kTable{{
        {"id", ColumnType::UniqueId},
        {"uniqueid", ColumnType::UniqueId},
        {"unique_id", ColumnType::UniqueId},
        {"int", ColumnType::Int64},
        {"int64", ColumnType::Int64},
        {"integer", ColumnType::Int64},
        {"float", ColumnType::Float64},
        {"double", ColumnType::Float64},
        {"float64", ColumnType::Float64},
        {"str", ColumnType::String},
        {"text", ColumnType::String},
        {"string", ColumnType::String},
        {"bool", ColumnType::Boolean},
        {"boolean", ColumnType::Boolean},
        {"date", ColumnType::DateTime},
        {"datetime", ColumnType::DateTime},
        {"timestamp", ColumnType::DateTime},
    }};
    for (const Entry& entry : kTable) {
        if (entry.name == lower) return entry.kind;
    }
    return std::nullopt;
}

ColumnStore::ColumnStore(const std::vector<std::pair<std::string, ColumnType>>& pairs) {
    // Each column starts with no cells. A repeated name in pairs throws from add_column, leaving
    // the columns before it in place.
    for (const auto& [name, kind] : pairs) add_column(name, kind, ColumnData{kind, {}});
}

void ColumnStore::add_column(std::string name, ColumnType kind, ColumnData data) {
    // Both checks come before any change, so a failed add leaves the store as it was.
    if (index_by_name_.contains(name)) throw value_error("Column " + name + " already exists");
    if (data.type != kind) throw value_error("Data type mismatch for column " + name);
    // The index entry is made from name before name is moved into the column.
    index_by_name_.emplace(name, columns_.size());
    columns_.push_back(TypedColumn{std::move(data), std::move(name), kind});
}

std::optional<size_t> ColumnStore::column_index(std::string_view name) const {
    auto found = index_by_name_.find(name);
    if (found == index_by_name_.end()) return std::nullopt;
    return found->second;
}

ColumnType ColumnStore::column_type(std::string_view name) const {
    auto position = column_index(name);
    if (!position) throw InternalFailure("column_type of a column the store does not hold");
    return columns_[*position].kind;
}

std::optional<Value> ColumnStore::get(std::string_view name, size_t row) const {
    auto position = column_index(name);
    if (!position) return std::nullopt;
    return columns_[*position].get(row);
}

}  // namespace tw
