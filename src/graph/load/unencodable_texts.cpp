/*
 * Reports text cells that a column conversion dropped because their text had no UTF-8 form,
 * reading each column's list of such rows.
 */
#include "graph/load/unencodable_texts.h"

#include <algorithm>

namespace tw {

bool is_unencodable(const TypedColumn& column, size_t row) {
    const std::vector<size_t>& rows = column.data.unencodable_rows;
    // binary_search requires unencodable_rows in ascending order; an empty list answers false
    // without searching.
    return !rows.empty() && std::binary_search(rows.begin(), rows.end(), row);
}

std::string unencodable_text_in(const std::string& place) {
    return "text that cannot be encoded as UTF-8 in " + place;
}

void add_unencodable_cell_texts(const ColumnStore& store,
                                std::initializer_list<std::string_view> id_columns,
                                std::vector<std::string>& errors) {
    for (const TypedColumn& column : store.columns()) {
        const size_t lost = column.data.unencodable_rows.size();
        // Skips a column that lost no cells, or whose name is one of id_columns.
        if (lost == 0 ||
            std::find(id_columns.begin(), id_columns.end(), column.name) != id_columns.end()) {
            continue;
        }
        errors.push_back("Skipped " + std::to_string(lost) +
                         " cells: " + unencodable_text_in("column '" + column.name + "'"));
    }
}

}  // namespace tw
