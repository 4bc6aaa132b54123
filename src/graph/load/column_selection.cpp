/*
 * Decides which DataFrame columns a load converts, then picks out the converted columns that
 * become properties. select_load_columns builds the list one of three ways, depending on whether a
 * whitelist is given and whether connections are being loaded. In each way it appends the missing
 * required columns and lets `skip` remove names. node_property_columns and
 * connection_property_columns then drop the id and title columns from what was converted.
 */
#include "graph/load/column_selection.h"

#include <algorithm>

namespace tw {
namespace {

// Linear search, done once per candidate name, so selection is quadratic in the number of columns.
bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> select_load_columns(const std::vector<std::string>& dataframe_columns,
                                             const std::vector<std::string>& required,
                                             const std::optional<std::vector<std::string>>& columns,
                                             const std::vector<std::string>& skip,
                                             bool for_connections) {
    std::vector<std::string> chosen;
    if (columns) {
        // The whitelist keeps its order and its repetitions.
        chosen = *columns;
        for (const auto& name : required) {
            if (!contains(chosen, name) && !contains(skip, name)) chosen.push_back(name);
        }
        // Skip is applied to the whitelist entries after the required names are appended, so every
        // copy of a skipped name goes. Example: columns [a, id, a], required [id, title], skip [a]
        // gives [a, id, a, title] and then [id, title].
        std::erase_if(chosen, [&](const std::string& name) { return contains(skip, name); });
    } else if (for_connections) {
        // One column may serve as both ids, or as an id and a title: convert it once.
        for (const auto& name : required) {
            if (!contains(chosen, name) && !contains(skip, name)) chosen.push_back(name);
        }
    } else {
        // Without a whitelist, a node load keeps DataFrame order; required names missing from the
        // DataFrame are appended after it.
        for (const auto& name : dataframe_columns) {
            if (!contains(skip, name)) chosen.push_back(name);
        }
        for (const auto& name : required) {
            if (!contains(chosen, name) && !contains(skip, name)) chosen.push_back(name);
        }
    }
    return chosen;
}

std::vector<std::pair<std::string, size_t>> node_property_columns(const ColumnStore& store,
                                                                  std::string_view id_column,
                                                                  std::string_view title_column) {
    std::vector<std::pair<std::string, size_t>> properties;
    for (size_t i = 0; i < store.column_count(); ++i) {
        const std::string& name = store.column(i).name;
        // Columns are matched by name, so when the id and title columns are the same column, that
        // single name is dropped.
        if (name == id_column || name == title_column) continue;
        properties.emplace_back(name, i);
    }
    return properties;
}

std::vector<std::string> connection_property_columns(
    const std::vector<std::string>& names, std::string_view source_id_column,
    std::string_view target_id_column, std::optional<std::string_view> source_title_column,
    std::optional<std::string_view> target_title_column) {
    std::vector<std::string> properties;
    for (const auto& name : names) {
        if (name == source_id_column || name == target_id_column) continue;
        if (source_title_column && name == *source_title_column) continue;
        if (target_title_column && name == *target_title_column) continue;
        properties.push_back(name);
    }
    return properties;
}

}  // namespace tw
