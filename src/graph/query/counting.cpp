/*
 * Counts the nodes of one selection level, either as a single total or as one result per parent
 * group, and can store the counts as a node property. count_step decides on grouping, checks the
 * property name, and then either answers directly or runs count_and_store inside run_write_step
 * against the selection that step passes in. resolve_level defaults to the last level.
 * level_or_fail turns a bad index into a value_error; the grouped path instead treats a bad index
 * as having no groups.
 */
#include "graph/query/counting.h"

#include <iterator>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/load/property_update.h"
#include "graph/query/chain_step.h"

namespace tw {
namespace {

// An explicit index is returned unchecked. With no levels the default is 0, which level_or_fail
// then rejects.
size_t resolve_level(const CurrentSelection& selection, std::optional<size_t> level_index) {
    if (level_index) return *level_index;
    return selection.levels.empty() ? 0 : selection.levels.size() - 1;
}

const SelectionLevel& level_or_fail(const CurrentSelection& selection, size_t index) {
    if (index >= selection.levels.size()) {
        throw value_error("No valid level found at index " + std::to_string(index));
    }
    return selection.levels[index];
}

std::vector<CalculationResult> count_per_group(const DirGraph& graph,
                                               const CurrentSelection& selection,
                                               std::optional<size_t> level_index) {
    std::vector<CalculationResult> results;
    const size_t index = resolve_level(selection, level_index);
    // On the grouped path, an index out of range yields no results instead of an error.
    if (index >= selection.levels.size()) return results;
    const std::vector<SelectionGroup>& groups = selection.levels[index].groups();
    results.reserve(groups.size());
    // Millions of groups take a good part of a second.
    for_each_index_counted(groups.size(), [&](uint64_t g) {
        const SelectionGroup& group = groups[g];
        // The count is the group's entry count, dead nodes included. The label is the parent's
        // title when there is one.
        results.push_back({text_title(graph, group.parent), std::nullopt,
                           Value::int64(static_cast<int64_t>(group.nodes.size())), std::nullopt,
                           group.parent});
        return true;
    });
    return results;
}

CalculationOperationReport count_and_store(DirGraph& graph, const CurrentSelection& selection,
                                           const CountRequest& request, bool grouped) {
    const Stopwatch clock;
    std::vector<std::string> errors;
    PropertyUpdates updates;
    uint64_t processed = 0;
    if (grouped) {
        const auto results = count_per_group(graph, selection, request.level_index);
        processed = results.size();
        for (const CalculationResult& result : results) {
            // Parentless groups count toward processed but store nothing.
            if (!result.parent) continue;
            if (!graph.is_live(*result.parent)) {
                errors.push_back("Parent node index " + std::to_string(*result.parent) +
                                 " not found in graph");
                continue;
            }
            updates.emplace_back(*result.parent, result.value);
        }
    } else {
        const SelectionLevel& level =
            level_or_fail(selection, resolve_level(selection, request.level_index));
        processed = level.node_count();
        // Every live node of the level gets the level's total. For example, a level of 5 entries
        // with one dead node gives processed 5, four updates of value 5 and one error.
        const Value count = Value::int64(static_cast<int64_t>(processed));
        updates.reserve(processed);
        for (const SelectionGroup& group : level.groups()) {
            for_each_index_counted(group.nodes.size(), [&](uint64_t i) {
                const NodeIndex n = group.nodes[i];
                if (graph.is_live(n)) {
                    updates.emplace_back(n, count);
                } else {
                    errors.push_back("Node index " + std::to_string(n) + " not found in graph");
                }
                return true;
            });
        }
    }
    // The failure comes only after every candidate has been checked, so it fires only when none of
    // them was live.
    if (updates.empty()) {
        throw value_error("No valid nodes found to store '" + *request.store_as +
                          "' count values.");
    }
    NodeOperationReport written;
    try {
        written = update_node_properties(graph, updates, *request.store_as);
    } catch (const Error& e) {
        // Errors from the update are rethrown under this prefix.
        throw value_error(std::string("Failed to update node properties: ") + e.what());
    }
    // Per-node errors from the update are appended after the ones gathered here.
    errors.insert(errors.end(), std::make_move_iterator(written.errors.begin()),
                  std::make_move_iterator(written.errors.end()));
    const std::string scope = request.level_index ? "level " + std::to_string(*request.level_index)
                                                  : std::string("current level");
    return CalculationOperationReport::make("count", "count(" + scope + ")", processed,
                                            written.nodes_updated, written.nodes_skipped,
                                            clock.elapsed_ms(), grouped)
        .with_errors(std::move(errors));
}

}  // namespace

CountOutcome count_step(GraphRecord& receiver, const CountRequest& request) {
    const CurrentSelection& selection = *receiver.selection;
    // With no explicit choice, counts are grouped once the selection has two levels or more.
    const bool grouped = request.group_by_parent.value_or(selection.levels.size() >= 2);
    if (request.store_as) {
        // The name is checked before the write step starts, so a bad name fails without running
        // it.
        check_writable(*request.store_as);
        return run_write_step(receiver, request.keep_selection,
                              [&](DirGraph& graph, const CurrentSelection& current) {
                                  return count_and_store(graph, current, request, grouped);
                              })
            .record;
    }
    if (grouped) return count_per_group(*receiver.inner, selection, request.level_index);
    return uint64_t{
        level_or_fail(selection, resolve_level(selection, request.level_index)).node_count()};
}

}  // namespace tw
