// statistics(): a summary of one property over the children of each group
// of a selection level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct PropertyStatistics {
    std::optional<NodeIndex> parent_idx;
    std::optional<std::string> parent_type;  // these three when the parent is live
    std::optional<Value> parent_title;
    std::optional<Value> parent_id;
    std::string property;
    std::string value_type;       // "null", "mixed" or one kind name ("int64", ...)
    uint64_t children_count = 0;  // entries, stale and repeated ones included
    uint64_t property_count = 0;  // the same as children_count
    uint64_t valid_count = 0;     // usable values: not Null, not the empty String
    // Over the usable values that read as numbers (numeric Strings too);
    // none when there is no such value. avg divides by their count.
    std::optional<double> sum;
    std::optional<double> avg;
    std::optional<double> min;
    std::optional<double> max;
};

// One record per group of the level (the last when absent), in level order;
// a level past the last or without groups gives none. `property` is read
// from the property maps only: "title" is a property named title.
std::vector<PropertyStatistics> compute_group_statistics(const DirGraph& graph,
                                                         const CurrentSelection& selection,
                                                         const std::string& property,
                                                         std::optional<size_t> level_index);

}  // namespace tw
