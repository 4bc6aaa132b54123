#include "graph/query/selection_connections.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/load/connection_batch.h"

namespace tw {
namespace {

constexpr const char* kOperation = "selection_to_new_connections";

std::optional<std::string> missing_end(const DirGraph& graph, NodeIndex parent, NodeIndex child) {
    if (!graph.is_live(parent)) return "Source node index " + std::to_string(parent);
    if (!graph.is_live(child)) return "Target node index " + std::to_string(child);
    return std::nullopt;
}

// Everything the write needs, worked out before it begins.
struct PlannedConnections {
    std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
    std::vector<std::string> errors;
    uint64_t skipped = 0;
    std::optional<NameId> source_type;
    std::optional<NameId> target_type;
};

// Reads the level without writing: each node counts as work that Ctrl-C
// can stop, a chunk at a time.
PlannedConnections plan_connections(const DirGraph& graph, const SelectionLevel& level) {
    PlannedConnections plan;
    plan.pairs.reserve(level.node_count());
    for (const SelectionGroup& group : level.groups()) {
        if (!group.parent) continue;
        const NodeIndex parent = *group.parent;
        if (!plan.source_type && graph.is_live(parent)) plan.source_type = graph.node_type(parent);
        for_each_index_counted(group.nodes.size(), [&](uint64_t i) {
            const NodeIndex child = group.nodes[i];
            if (!plan.target_type && graph.is_live(child))
                plan.target_type = graph.node_type(child);
            if (auto missing = missing_end(graph, parent, child)) {
                plan.errors.push_back("Failed to add connection: " + *missing +
                                      " not found in graph");
                ++plan.skipped;
            } else {
                plan.pairs.emplace_back(parent, child);
            }
            return true;
        });
    }
    return plan;
}

}  // namespace

ConnectionOperationReport selection_to_new_connections(DirGraph& graph,
                                                       const CurrentSelection& selection,
                                                       const std::string& connection_type,
                                                       ConflictHandling mode) {
    const SelectionLevel& level = selection.current_level();
    if (level.empty()) return ConnectionOperationReport::make(kOperation, 0, 0, 0, 0.0);

    PlannedConnections plan = plan_connections(graph, level);
    // Copies: registering may intern names and move the name table.
    std::optional<std::pair<std::string, std::string>> endpoint_types;
    if (plan.source_type && plan.target_type) {
        endpoint_types.emplace(graph.name(*plan.source_type), graph.name(*plan.target_type));
        check_connection_endpoint_types(graph, endpoint_types->first, endpoint_types->second);
    }
    ConnectionBatch batch(graph, connection_type, level.node_count(), mode);
    // Setting the batch up for a large level takes a while: a stop asked for
    // meanwhile is still taken before the first write.
    check_cancellation_now();

    // From the first write on, the connections are made to the end: a stop
    // part-way would leave some of them. The type is known to the store
    // before any of its connections is, so that no failure can leave
    // connections of a type it does not know.
    disable_cancellation_in_scope();
    graph.note_connection_type(graph.intern(connection_type));
    if (endpoint_types) {
        // The new connections carry no properties.
        register_connection_type(graph, connection_type, endpoint_types->first,
                                 endpoint_types->second, {});
    }
    for (const auto& [parent, child] : plan.pairs) {
        batch.add(parent, child, std::span<ConnectionProperty>{});
    }
    const ConnectionBatchStats stats = batch.finish();
    return ConnectionOperationReport::make(kOperation, stats.created, plan.skipped,
                                           stats.property_fields_tracked, stats.seconds * 1000.0)
        .with_errors(std::move(plan.errors));
}

}  // namespace tw
