// Loading one connection type from a converted DataFrame: endpoint
// resolution by id, title writes, the per-row problem counts and the load
// report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/column_store.h"
#include "graph/load/endpoint_ids.h"
#include "graph/load/node_batch.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

struct ConnectionLoadSpec {
    std::string connection_type;
    std::string source_type;
    std::string source_id_field;
    std::string target_type;
    std::string target_id_field;
    std::optional<std::string> source_title_field;
    std::optional<std::string> target_title_field;
    std::optional<std::string> conflict_handling;
};

// The id maps of one load, built by one pass over each endpoint type's nodes,
// or, for a load of few rows next to the type's nodes, the type's id index
// (built when missing); when both ends have the same type one map serves both.
struct EndpointMaps {
    EndpointIds source_ids;
    std::optional<EndpointIds> target_ids;
    bool same_type = false;

    const EndpointIds& targets() const noexcept { return target_ids ? *target_ids : source_ids; }
};

// Fails (value_error) with "Node types cannot be empty".
// `rows`: how many rows the load resolves.
EndpointMaps build_endpoint_maps(const DirGraph& graph, std::string_view source_type,
                                 std::string_view target_type, size_t rows);

// The node filed under `id`; an Int64 id in the unsigned 32-bit range also
// finds a UniqueId id and the reverse, other kinds must match exactly.
inline std::optional<NodeIndex> lookup_endpoint_id(const EndpointIds& ids, const Value& id) {
    return ids.find(id);
}

// Everything that can refuse a load, checked before anything changes (so a
// refused load leaves the store as it was). Returns the conflict mode.
ConflictHandling check_connection_load(const DirGraph& graph, const ColumnStore& store,
                                       const ConnectionLoadSpec& spec);

// The refusals of check_connection_load that need no rows: "Node types cannot
// be empty", then "Source type '{}' does not exist in graph" and its target
// twin (value_error).
void check_connection_node_types(const DirGraph& graph, const ConnectionLoadSpec& spec);

// Whether the graph holds both node types of `spec`: the bulk loads that take
// only loaded types leave the other specs out.
bool connection_node_types_exist(const DirGraph& graph, const ConnectionLoadSpec& spec);

// Loads the rows of `store` (consumed: property cells move into the graph).
// Rows whose ids are missing or name no node are counted and summarised in
// the report, never fatal. Throws value_error for the refusals of
// check_connection_load.
ConnectionOperationReport load_connections(DirGraph& graph, ColumnStore store,
                                           const ConnectionLoadSpec& spec);

}  // namespace tw
