// Which DataFrame columns a load converts, and which converted columns become
// properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/column_store.h"

namespace tw {

// The ordered list of column names to convert. `required` holds the id and
// title columns the load cannot do without; `skip` wins over everything, the
// required columns included. Without a `columns` whitelist a node load takes
// every DataFrame column and a connection load only its required ones.
std::vector<std::string> select_load_columns(const std::vector<std::string>& dataframe_columns,
                                             const std::vector<std::string>& required,
                                             const std::optional<std::vector<std::string>>& columns,
                                             const std::vector<std::string>& skip,
                                             bool for_connections);

// (name, position in the store) of every converted column except the id and
// title columns, in store order.
std::vector<std::pair<std::string, size_t>> node_property_columns(const ColumnStore& store,
                                                                  std::string_view id_column,
                                                                  std::string_view title_column);

// The names that are neither endpoint id columns nor given title columns, in
// input order.
std::vector<std::string> connection_property_columns(
    const std::vector<std::string>& names, std::string_view source_id_column,
    std::string_view target_id_column, std::optional<std::string_view> source_title_column,
    std::optional<std::string_view> target_title_column);

}  // namespace tw
