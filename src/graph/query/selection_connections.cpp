#include "graph/query/selection_connections.h"

#include <optional>
#include <span>
#include <vector>

#include "graph/load/connection_batch.h"

namespace tw {
namespace {

constexpr const char* kOperation = "selection_to_new_connections";

std::optional<std::string> missing_end(const DirGraph& graph, NodeIndex parent, NodeIndex child) {
    if (!graph.is_live(parent)) return "Source node index " + std::to_string(parent);
    if (!graph.is_live(child)) return "Target node index " + std::to_string(child);
    return std::nullopt;
}

}  // namespace

ConnectionOperationReport selection_to_new_connections(DirGraph& graph,
                                                       const CurrentSelection& selection,
                                                       const std::string& connection_type,
                                                       ConflictHandling mode) {
    const SelectionLevel& level = selection.current_level();
    if (level.empty()) return ConnectionOperationReport::make(kOperation, 0, 0, 0, 0.0);

    ConnectionBatch batch(graph, connection_type, level.node_count(), mode);
    std::vector<std::string> errors;
    uint64_t skipped = 0;
    std::optional<NameId> source_type;
    std::optional<NameId> target_type;
    for (const SelectionGroup& group : level.groups()) {
        if (!group.parent) continue;
        const NodeIndex parent = *group.parent;
        if (!source_type && graph.is_live(parent)) source_type = graph.node_type(parent);
        for (NodeIndex child : group.nodes) {
            if (!target_type && graph.is_live(child)) target_type = graph.node_type(child);
            if (auto missing = missing_end(graph, parent, child)) {
                errors.push_back("Failed to add connection: " + *missing + " not found in graph");
                ++skipped;
                continue;
            }
            batch.add(parent, child, std::span<ConnectionProperty>{});
        }
    }
    if (source_type && target_type) {
        // Copies: registering may intern names and move the name table.
        const std::string source_name = graph.name(*source_type);
        const std::string target_name = graph.name(*target_type);
        register_connection_type(graph, connection_type, source_name, target_name,
                                 batch.property_keys());
    }
    const ConnectionBatchStats stats = batch.finish();
    return ConnectionOperationReport::make(kOperation, stats.created, skipped,
                                           stats.property_fields_tracked, stats.seconds * 1000.0)
        .with_errors(std::move(errors));
}

}  // namespace tw
