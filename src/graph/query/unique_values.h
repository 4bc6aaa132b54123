// unique_values(): the distinct values of one field among the nodes of a
// selection level, per parent group or over the whole level, optionally
// written onto the parents as one sorted, comma-separated text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.h"
#include "graph/query/graph_record.h"

namespace tw {

struct UniqueValueGroup {
    std::string key;            // the parent's text title, "Root", "Unknown" or "All"
    std::vector<Value> values;  // distinct by strict equality, in first-seen order
    std::optional<NodeIndex> parent;
};

struct UniqueValuesRequest {
    std::string property;  // "title" and "id" name the node's own fields
    bool group_by_parent = true;
    std::optional<size_t> level_index;             // none: the last level
    std::optional<std::vector<uint64_t>> indices;  // only these entries
    std::optional<std::string> store_as;
    std::optional<uint64_t> max_length;  // texts kept per parent when storing
    bool keep_selection = false;
};

std::vector<UniqueValueGroup> collect_unique_values(const DirGraph& graph,
                                                    const CurrentSelection& selection,
                                                    const UniqueValuesRequest& request);

// The stored text of one group: the values' display texts (a String bare, a
// date in double quotes), sorted by bytes, each once, the first max_length
// of them joined by ", ". Cutting prints "Warning: Truncating value list
// from {} to {} items for parent: {}" to the process's standard output.
std::string join_unique_values(const UniqueValueGroup& group, std::optional<uint64_t> max_length);

// Without store_as: the groups. With it: writes each group's text onto its
// parent (value_error with the update's message when that fails, e.g. "No
// nodes to update"), clears the receiver's selection unless keep_selection,
// and returns a record sharing the receiver's store and selection, with its
// history and mutation counters copied and no report added.
using UniqueValuesOutcome = std::variant<std::vector<UniqueValueGroup>, GraphRecord>;
UniqueValuesOutcome unique_values_step(GraphRecord& receiver, const UniqueValuesRequest& request);

}  // namespace tw
