/*
 * Finds the nodes bound by a MATCH whose only pattern is a single node with a variable.
 * single_node_pattern picks out such a clause. ScannedNodes takes a shortcut when the pattern
 * names a type, has no property map and has no `only` list: it points its view at the graph's own
 * list for that type, if exact_type_list accepts it. In every other case it asks the pattern
 * matcher for candidates, keeps them in owned_ and views them from there.
 */
#include "graph/cypher/execute/single_node_scan.h"

#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {
namespace {

// The type's list can serve as the match only if it is strictly ascending, and so free of
// duplicates, and every entry is live and of `type`; for example [3, 5, 5] fails at the second 5,
// and the scan then falls back to the matcher.
bool exact_type_list(const DirGraph& graph, NameId type, const std::vector<NodeIndex>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const NodeIndex n = list[i];
        if ((i > 0 && n <= list[i - 1]) || !graph.is_live(n) || graph.node_type(n) != type) {
            return false;
        }
    }
    return true;
}

}  // namespace

const NodePattern* single_node_pattern(const Clause& clause) {
    if (clause.kind != ClauseKind::Match) return nullptr;
    const auto& match = clause.as<MatchClause>();
    if (match.patterns.size() != 1 || !match.path_assignments.empty() ||
        match.patterns[0].elements.size() != 1) {
        return nullptr;
    }
    const auto* node = std::get_if<NodePattern>(&match.patterns[0].elements[0]);
    return node && node->variable ? node : nullptr;
}

ScannedNodes::ScannedNodes(const CypherExecutor& executor, const NodePattern& node,
                           const std::vector<NodeIndex>* only) {
    const DirGraph& graph = executor.graph();
    if (node.node_type && !node.properties && !only) {
        const auto type = graph.find_name(*node.node_type);
        // A type name the graph does not know matches no node, so view_ stays empty.
        if (!type) return;
        const std::vector<NodeIndex>& list = graph.nodes_of_type(*type);
        if (list.empty()) return;
        if (exact_type_list(graph, *type, list)) {
            // view_ borrows the graph's list without copying it; retain copies the nodes into
            // owned_ before it erases any.
            view_ = list;
            return;
        }
    }
    PatternMatchOptions options;
    options.params = &executor.params();
    TextMap<std::vector<NodeIndex>> listed;
    if (only && node.variable) {
        // The lookup's nodes become the only candidates for the pattern's variable, so the matcher
        // tests just those.
        listed.emplace(*node.variable, *only);
        options.node_candidates = &listed;
    }
    owned_ = PatternMatcher::find_node_candidates(graph, node, options);
    view_ = owned_;
}

}  // namespace tw::cypher
