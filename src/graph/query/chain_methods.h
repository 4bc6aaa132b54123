// The chain methods of a graph object, one engine call each: every one runs
// as a chain step (chain_step.h) on the receiver's record and returns the
// record of the graph object it hands back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.h"
#include "graph/load/node_batch.h"
#include "graph/query/filter_types.h"
#include "graph/query/graph_record.h"
#include "graph/query/set_operations.h"
#include "graph/query/traversal.h"

namespace tw {

// filter(): records FILTER with the current level's node counts.
GraphRecord filter_step(const GraphRecord& receiver, ConditionMap conditions,
                        std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes);

// type_filter(): starts a new plan of TYPE_FILTER {node_type}, estimated at
// the type's size.
GraphRecord type_filter_step(const GraphRecord& receiver, const std::string& node_type,
                             std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes);

// The date filters keep the nodes whose `from_field` is at or before `end`
// and whose `to_field` is at or after `start`, and record `operation`
// ("VALID_AT" or "VALID_DURING").
struct ValidityRequest {
    std::string operation;
    std::string start;
    std::string end;
    std::string from_field = "date_from";
    std::string to_field = "date_to";
};
GraphRecord validity_step(const GraphRecord& receiver, ValidityRequest request);

// sort(), max_nodes() and filter_orphans() record no plan step.
GraphRecord sort_step(const GraphRecord& receiver, SortSpec sort);
GraphRecord max_nodes_step(const GraphRecord& receiver, uint64_t max_per_group);
GraphRecord filter_orphans_step(const GraphRecord& receiver, bool include_orphans,
                                std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes);

// traverse() records TRAVERSE {connection_type}; expand() records EXPAND.
GraphRecord traverse_step(const GraphRecord& receiver, const TraverseRequest& request);
GraphRecord expand_step(const GraphRecord& receiver, uint64_t hops);

// union() and its kin record no plan step. `other` may be the receiver
// itself. Its store must have the receiver's slots stamp (the same graph, with
// the same nodes in the same slots), else value_error: a node index of one
// store may name another node, or none, in the other.
GraphRecord set_operation_step(const GraphRecord& receiver, const GraphRecord& other,
                               SetOperation operation);

using PropertyItems = std::vector<std::pair<std::string, Value>>;

struct UpdateResult {
    GraphRecord record;
    uint64_t nodes_updated = 0;
    uint64_t report_index = 0;
};

// update(): stores every item on every node of the receiver's current level.
// Fails with "No nodes selected for update" (value_error) before
// `read_items` is called, and with a name that written_field() refuses
// before anything is written; an item that cannot be stored is reported, the
// others are still written. Adds an "update" report.
UpdateResult update_step(GraphRecord& receiver, bool keep_selection,
                         const std::function<PropertyItems()>& read_items);

// selection_to_new_connections(): adds the report of the connections made.
GraphRecord new_connections_step(GraphRecord& receiver, const std::string& connection_type,
                                 ConflictHandling mode, bool keep_selection);

}  // namespace tw
