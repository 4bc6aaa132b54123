/*
 * Carries out the selection steps that reshape groups without matching conditions: sorting,
 * cutting each group, and keeping or dropping nodes without connections. Each goes through
 * rewrite_groups, which either rewrites every group of the current level in place or, when the
 * whole-graph rule applies, builds a single parentless group from all live nodes. Every step marks
 * the chain as started; sorting and orphan filtering then append their operations to the current
 * level's list.
 */
#include "graph/query/chain_filters.h"

#include <algorithm>

#include "graph/query/filter_engine.h"
#include "graph/query/node_sort.h"
#include "graph/query/whole_graph.h"

namespace tw {

namespace {

// Applies `process` to every group of the current level, or under the
// whole-graph rule to the list of all live nodes; groups left empty go.
template <class Process>
void rewrite_groups(const DirGraph& graph, CurrentSelection& selection, Process process) {
    // Read before chain_started is set on the next line, so the test sees the selection as the
    // step found it.
    const bool whole_graph = whole_graph_rule_applies(selection);
    selection.chain_started = true;
    SelectionLevel& level = selection.current_level();
    if (whole_graph) {
        std::vector<NodeIndex> nodes = process(all_live_nodes(graph));
        // An empty result adds no group, as the other path drops groups that end up empty.
        if (!nodes.empty()) level.add_selection(std::nullopt, std::move(nodes));
        return;
    }
    for (SelectionGroup& group : level.mutable_groups()) {
        group.nodes = process(std::move(group.nodes));
    }
    level.remove_empty_groups();
}

}  // namespace

void sort_selection(const DirGraph& graph, CurrentSelection& selection, SortSpec sort) {
    rewrite_groups(graph, selection, [&](std::vector<NodeIndex> nodes) {
        sort_node_list(graph, nodes, sort);
        return nodes;
    });
    selection.current_level().operations.emplace_back(SortOperation{std::move(sort)});
}

void limit_selection_groups(const DirGraph& graph, CurrentSelection& selection,
                            uint64_t max_per_group) {
    if (whole_graph_rule_applies(selection)) {
        // The first live nodes, without listing all of them.
        selection.chain_started = true;
        std::vector<NodeIndex> nodes;
        const auto slots = static_cast<NodeIndex>(graph.node_slot_count());
        // The scan stops once enough nodes are found: with max 3 and live slots 0, 2, 5, 6, it
        // ends after slot 5 and never looks at slot 6.
        for (NodeIndex n = 0; n < slots && nodes.size() < max_per_group; ++n) {
            if (graph.is_live(n)) nodes.push_back(n);
        }
        if (!nodes.empty()) selection.current_level().add_selection(std::nullopt, std::move(nodes));
        return;
    }
    rewrite_groups(graph, selection, [&](std::vector<NodeIndex> nodes) {
        // Cuts each group in its current order; a max of 0 empties every group, and
        // remove_empty_groups then drops them all.
        if (max_per_group < nodes.size()) nodes.resize(max_per_group);
        return nodes;
    });
}

bool node_orphan_matches(const DirGraph& graph, NodeIndex n) {
    // A node counts as connected when either edge list has a head; a self-loop fills both.
    return graph.first_out(n) == kNoIndex && graph.first_in(n) == kNoIndex;
}

void filter_orphans_in_selection(const DirGraph& graph, CurrentSelection& selection,
                                 bool include_orphans, std::optional<SortSpec> sort,
                                 std::optional<uint64_t> max_nodes) {
    const SortSpec* sort_spec = sort ? &*sort : nullptr;
    rewrite_groups(graph, selection, [&](std::vector<NodeIndex> nodes) {
        std::erase_if(nodes, [&](NodeIndex n) {
            // Keeps a node when its orphan status equals include_orphans: with false, nodes having
            // any edge stay. Indices that are not live go in either case.
            return !graph.is_live(n) || node_orphan_matches(graph, n) != include_orphans;
        });
        // No condition filter is passed, so only the sort and the cut to max_nodes apply to what
        // is left.
        return process_node_list(graph, std::move(nodes), static_cast<const NodeFilter*>(nullptr),
                                 sort_spec, max_nodes);
    });
    auto& operations = selection.current_level().operations;
    operations.emplace_back(CustomOperation{std::string("filter_orphans(include=") +
                                            (include_orphans ? "true" : "false") + ")"});
    // Sort is recorded after the Custom entry, in the order the work was done.
    if (sort) operations.emplace_back(SortOperation{std::move(*sort)});
}

}  // namespace tw
