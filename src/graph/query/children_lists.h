// children_properties_to_list(): for every parent group of the current
// level, the texts of one field of its children joined by ", ", after the
// children were filtered, sorted and cut on a private copy of the selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/query/filter_types.h"
#include "graph/query/graph_record.h"

namespace tw {

struct ChildListsRequest {
    std::string property = "title";  // "title" and "id" name the node's own fields
    std::optional<ConditionMap> filter;
    std::optional<SortSpec> sort;
    std::optional<uint64_t> max_nodes;  // per group, after filtering and sorting
    std::optional<std::string> store_as;
    std::optional<uint64_t> max_length;  // bytes of each joined text
    bool keep_selection = false;
};

// The joined text, cut to at most max_length bytes on a character boundary
// with "..." at its end when it is longer; the ellipsis is itself cut when
// max_length leaves no room for it.
std::string join_values_truncated(const std::vector<std::string>& texts,
                                  std::optional<uint64_t> max_length);

// Without store_as: (key, text) per parent group, the key being the
// parent's text title or "node_{index}". With it: each text written onto its
// parent (value_error with the update's message, e.g. "No nodes to update",
// when that fails) and the returned record, whose history ends with the
// update's report; the receiver's selection never changes.
using ChildListsOutcome =
    std::variant<std::vector<std::pair<std::string, std::string>>, GraphRecord>;
ChildListsOutcome children_lists_step(GraphRecord& receiver, const ChildListsRequest& request);

}  // namespace tw
