/*
 * Turns each chain method of a graph object into one engine call wrapped in run_chain_step or
 * run_write_step. Read steps pass a plan spec (operation, optional detail, optional estimate) and
 * a lambda that works on the copied record's selection; sort, max_nodes, filter_orphans and set
 * operations pass an empty ChainStep, so they record nothing. Type and validity filters are built
 * here as ordinary conditions and run through filter_selection. The update and new-connection
 * steps write to the receiver's own store and return the record with the write's report added.
 */
#include "graph/query/chain_methods.h"

#include <iterator>

#include "datatypes/errors.h"
#include "graph/load/property_update.h"
#include "graph/query/chain_filters.h"
#include "graph/query/chain_step.h"
#include "graph/query/expansion.h"
#include "graph/query/filter_engine.h"
#include "graph/query/selection_connections.h"

namespace tw {

namespace {

// Shared by filter() and the validity filters; when the spec has no estimate, run_chain_step uses
// the current level's node count from before the step.
GraphRecord counted_filter_step(const GraphRecord& receiver, PlanStepSpec plan,
                                ConditionMap conditions, std::optional<SortSpec> sort,
                                std::optional<uint64_t> max_nodes) {
    return run_chain_step(
        receiver, {std::move(plan)}, [&](const DirGraph& graph, CurrentSelection& selection) {
            filter_selection(graph, selection, std::move(conditions), std::move(sort), max_nodes);
        });
}

uint64_t type_size(const DirGraph& graph, const std::string& node_type) {
    const auto type = graph.find_name(node_type);
    // A type name the store does not know gives 0, so a filter on a missing type is estimated at
    // zero rows.
    if (!type) return 0;
    return graph.type_node_count(*type);
}

}  // namespace

GraphRecord filter_step(const GraphRecord& receiver, ConditionMap conditions,
                        std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes) {
    return counted_filter_step(receiver, {"FILTER", std::nullopt, std::nullopt},
                               std::move(conditions), std::move(sort), max_nodes);
}

GraphRecord type_filter_step(const GraphRecord& receiver, const std::string& node_type,
                             std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes) {
    ConditionMap conditions;
    // The type is matched as an equality condition on the "type" field, the same route filter()
    // takes.
    add_condition(conditions, "type",
                  FilterCondition::compare(ConditionOp::Equals, Value::string(node_type)));
    // The estimate comes from the store's count of nodes of that type, not from the selection's
    // count.
    const PlanStepSpec plan{"TYPE_FILTER", node_type, type_size(*receiver.inner, node_type)};
    return run_chain_step(
        receiver, {plan}, [&](const DirGraph& graph, CurrentSelection& selection) {
            // A type filter starts a new plan.
            selection.execution_plan.clear();
            // Clearing the plan here, before run_chain_step adds TYPE_FILTER after the lambda
            // returns, makes TYPE_FILTER the first step of the new plan.
            selection.chain_started = false;
            filter_selection(graph, selection, std::move(conditions), std::move(sort), max_nodes);
        });
}

GraphRecord validity_step(const GraphRecord& receiver, ValidityRequest request) {
    ConditionMap conditions;
    // Together the two conditions keep nodes whose span overlaps [start, end]: it begins no later
    // than end and ends no earlier than start.
    add_condition(
        conditions, std::move(request.from_field),
        FilterCondition::compare(ConditionOp::LessThanEquals, Value::string(request.end)));
    add_condition(
        conditions, std::move(request.to_field),
        FilterCondition::compare(ConditionOp::GreaterThanEquals, Value::string(request.start)));
    return counted_filter_step(receiver, {std::move(request.operation), std::nullopt, std::nullopt},
                               std::move(conditions), std::nullopt, std::nullopt);
}

GraphRecord sort_step(const GraphRecord& receiver, SortSpec sort) {
    return run_chain_step(receiver, {}, [&](const DirGraph& graph, CurrentSelection& selection) {
        sort_selection(graph, selection, std::move(sort));
    });
}

GraphRecord max_nodes_step(const GraphRecord& receiver, uint64_t max_per_group) {
    return run_chain_step(receiver, {}, [&](const DirGraph& graph, CurrentSelection& selection) {
        limit_selection_groups(graph, selection, max_per_group);
    });
}

GraphRecord filter_orphans_step(const GraphRecord& receiver, bool include_orphans,
                                std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes) {
    return run_chain_step(receiver, {}, [&](const DirGraph& graph, CurrentSelection& selection) {
        filter_orphans_in_selection(graph, selection, include_orphans, std::move(sort), max_nodes);
    });
}

GraphRecord traverse_step(const GraphRecord& receiver, const TraverseRequest& request) {
    const PlanStepSpec plan{"TRAVERSE", request.connection_type, std::nullopt};
    return run_chain_step(receiver, {plan},
                          [&](const DirGraph& graph, CurrentSelection& selection) {
                              traverse_connections(graph, selection, request);
                          });
}

GraphRecord expand_step(const GraphRecord& receiver, uint64_t hops) {
    const PlanStepSpec plan{"EXPAND", std::nullopt, std::nullopt};
    return run_chain_step(receiver, {plan},
                          [&](const DirGraph& graph, CurrentSelection& selection) {
                              expand_selection(graph, selection, hops);
                          });
}

GraphRecord set_operation_step(const GraphRecord& receiver, const GraphRecord& other,
                               SetOperation operation) {
    // Checked before any copy is made, so a mismatch leaves both records untouched.
    if (receiver.inner->slots_stamp() != other.inner->slots_stamp()) {
        throw value_error(
            "The selections belong to different graphs, or to different versions of one graph "
            "(nodes were added or removed since one of them was made): make the older "
            "selection again on the current graph");
    }
    // When `other` is the receiver, the step copies the selection before changing it.
    return run_chain_step(receiver, {}, [&](const DirGraph&, CurrentSelection& selection) {
        combine_selections(selection, *other.selection, operation);
    });
}

UpdateResult update_step(GraphRecord& receiver, bool keep_selection,
                         const std::function<PropertyItems()>& read_items) {
    // The node list is taken before read_items runs and before any write, so every item goes to
    // the level as it stood; an empty level fails before read_items is called.
    const std::vector<NodeIndex> nodes = receiver.selection->current_level().get_all_nodes();
    if (nodes.empty()) throw value_error("No nodes selected for update");
    const PropertyItems items = read_items();
    // Every name is checked before the write step starts, so a refused name leaves the store
    // unchanged.
    for (const auto& item : items) check_writable(item.first);

    uint64_t updated = 0;
    WriteStepResult written =
        run_write_step(receiver, keep_selection, [&](DirGraph& graph, const CurrentSelection&) {
            std::vector<std::string> errors;
            PropertyUpdates updates;
            // One buffer serves every property: cleared per item, its reserved capacity kept.
            updates.reserve(nodes.size());
            for (const auto& [property, value] : items) {
                updates.clear();
                for (NodeIndex n : nodes) updates.emplace_back(n, value);
                try {
                    // Sums each property's nodes_updated, so two properties each stored on all of
                    // three nodes give 6.
                    NodeOperationReport one = update_node_properties(graph, updates, property);
                    updated += one.nodes_updated;
                    errors.insert(errors.end(), std::make_move_iterator(one.errors.begin()),
                                  std::make_move_iterator(one.errors.end()));
                } catch (const Error& e) {
                    errors.push_back("Error updating property '" + property + "': " + e.what());
                }
            }
            NodeOperationReport report;
            report.operation = "update";
            report.nodes_updated = updated;
            report.errors = std::move(errors);
            return report;
        });
    // `updated` is filled through the lambda's reference capture and read here after the write
    // step has returned.
    return {std::move(written.record), updated, written.report_index};
}

GraphRecord new_connections_step(GraphRecord& receiver, const std::string& connection_type,
                                 ConflictHandling mode, bool keep_selection) {
    // Only the record is kept; the report's index in the history is dropped.
    return run_write_step(receiver, keep_selection,
                          [&](DirGraph& graph, const CurrentSelection& selection) {
                              return selection_to_new_connections(graph, selection, connection_type,
                                                                  mode);
                          })
        .record;
}

}  // namespace tw
