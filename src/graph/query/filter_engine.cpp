#include "graph/query/filter_engine.h"

#include "datatypes/cancellation.h"
#include "graph/query/node_sort.h"
#include "graph/query/whole_graph.h"

namespace tw {

namespace {

// The node type T of a map holding exactly one key, "type", tested only by
// Equals of a String T: answered from the type index.
const FilterCondition* sole_type_test(const ConditionMap& conditions) {
    if (conditions.size() != 1 || conditions[0].first != "type") return nullptr;
    const auto& list = conditions[0].second;
    if (list.size() != 1 || list[0].op() != ConditionOp::Equals ||
        list[0].operand().kind() != ValueKind::String) {
        return nullptr;
    }
    return &list[0];
}

void sort_and_cut(const DirGraph& graph, std::vector<NodeIndex>& nodes, const SortSpec* sort,
                  std::optional<uint64_t> max_nodes) {
    if (sort) sort_node_list(graph, nodes, *sort);
    if (max_nodes && *max_nodes < nodes.size()) nodes.resize(*max_nodes);
}

// The type shortcut on a whole-graph level: the type's nodes in the order
// of the type index. Returns false when nothing was selected.
bool select_type(const DirGraph& graph, SelectionLevel& level, const FilterCondition& test,
                 const SortSpec* sort, std::optional<uint64_t> max_nodes) {
    const auto type = graph.find_name(test.operand().as_string());
    if (!type) return false;
    std::vector<NodeIndex> nodes = graph.nodes_of_type(*type);
    const size_t listed = nodes.size();
    sort_and_cut(graph, nodes, sort, max_nodes);
    if (nodes.empty()) return false;
    level.add_selection(std::nullopt, std::move(nodes));
    const auto t = graph.find_node_table(*type);
    if (!sort && level.groups().size() == 1 && level.node_count() == listed && t &&
        graph.type_list_is_table_rows(*t)) {
        level.set_rows_note(TableRowsNote{graph.rows_stamp(), *t});
    }
    return true;
}

}  // namespace

std::vector<NodeIndex> filter_nodes_by_conditions(const DirGraph& graph,
                                                  const std::vector<NodeIndex>& nodes,
                                                  const ConditionMap& conditions) {
    return NodeFilter(graph, conditions).filter(nodes);
}

std::vector<NodeIndex> process_node_list(const DirGraph& graph, std::vector<NodeIndex> nodes,
                                         const NodeFilter* filter, const SortSpec* sort,
                                         std::optional<uint64_t> max_nodes) {
    if (filter) nodes = filter->filter(nodes);
    sort_and_cut(graph, nodes, sort, max_nodes);
    return nodes;
}

std::vector<NodeIndex> process_node_list(const DirGraph& graph, std::vector<NodeIndex> nodes,
                                         const ConditionMap* conditions, const SortSpec* sort,
                                         std::optional<uint64_t> max_nodes) {
    if (!conditions) {
        return process_node_list(graph, std::move(nodes), static_cast<const NodeFilter*>(nullptr),
                                 sort, max_nodes);
    }
    const NodeFilter filter(graph, *conditions);
    return process_node_list(graph, std::move(nodes), &filter, sort, max_nodes);
}

void filter_selection(const DirGraph& graph, CurrentSelection& selection, ConditionMap conditions,
                      std::optional<SortSpec> sort, std::optional<uint64_t> max_nodes) {
    const bool whole_graph = whole_graph_rule_applies(selection);
    selection.chain_started = true;
    SelectionLevel& level = selection.current_level();
    const SortSpec* sort_spec = sort ? &*sort : nullptr;

    if (whole_graph) {
        if (const FilterCondition* test = sole_type_test(conditions)) {
            // Only the filter is recorded here, although the sort was applied.
            if (select_type(graph, level, *test, sort_spec, max_nodes)) {
                level.operations.emplace_back(FilterOperation{std::move(conditions)});
            }
            return;
        }
        const NodeFilter filter(graph, conditions);
        std::vector<NodeIndex> nodes = filter.filter_all_live();
        sort_and_cut(graph, nodes, sort_spec, max_nodes);
        if (!nodes.empty()) level.add_selection(std::nullopt, std::move(nodes));
    } else {
        // The lists are read where they are, not copied first: the level
        // usually shares them with the selection this chain step copied.
        const NodeFilter filter(graph, conditions);
        std::optional<std::vector<NodeIndex>> noted = filter.filter_noted_level(level);
        std::vector<SelectionGroup> kept;
        kept.reserve(level.groups().size());
        for (const SelectionGroup& group : level.groups()) {
            // The group's own upkeep counts as work: a level of millions of
            // small groups spends its time there.
            poll_cancellation();
            std::vector<NodeIndex> nodes = noted ? std::move(*noted) : filter.filter(group.nodes);
            sort_and_cut(graph, nodes, sort_spec, max_nodes);
            if (!nodes.empty()) kept.push_back(SelectionGroup{group.parent, std::move(nodes)});
        }
        level.set_groups(std::move(kept));
    }
    level.operations.emplace_back(FilterOperation{std::move(conditions)});
    if (sort) level.operations.emplace_back(SortOperation{std::move(*sort)});
}

}  // namespace tw
