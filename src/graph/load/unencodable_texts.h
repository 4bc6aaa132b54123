// What a load tells about the text cells its conversion lost because their
// text had no UTF-8 form: unlike other unreadable cells, which just go
// missing, such a cell held a text, so the load report names the column and
// counts the cells.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/column_store.h"

namespace tw {

// Whether the cell of `row` is missing because its text could not be encoded.
bool is_unencodable(const TypedColumn& column, size_t row);

// "text that cannot be encoded as UTF-8 in {place}": why a row or a cell
// was skipped, `place` naming its column ("ID field 'id'", "column 'name'").
std::string unencodable_text_in(const std::string& place);

// Appends "Skipped {n} cells: text that cannot be encoded as UTF-8 in column
// '{name}'" for each column of `store` that lost cells, in store order,
// leaving out `id_columns`, whose lost cells skip their rows.
void add_unencodable_cell_texts(const ColumnStore& store,
                                std::initializer_list<std::string_view> id_columns,
                                std::vector<std::string>& errors);

}  // namespace tw
