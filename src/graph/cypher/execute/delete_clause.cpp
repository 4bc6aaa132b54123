// DELETE and DETACH DELETE. Every check runs before the first removal, so a
// DELETE that fails leaves the store as it was.
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/cypher/plan/tree_debug_text.h"
#include "graph/store/node_removal.h"

namespace tw::cypher {
namespace {

// How the relationships error names a node: its `name` property, else its title.
std::string node_display_name(const DirGraph& graph, NodeIndex n) {
    const Value* name = graph.node_property(n, "name");
    return debug_text(name ? *name : graph.node_title(n));
}

bool has_edges(const DirGraph& graph, NodeIndex n) {
    return graph.first_out(n) != kNoIndex || graph.first_in(n) != kNoIndex;
}

struct Collected {
    std::vector<NodeIndex> nodes;  // distinct, in the order the rows name them
    std::vector<EdgeIndex> edges;  // in the order the rows name them
};

Collected collect(const DeleteClause& clause, const std::vector<ResultRow>& rows) {
    Collected out;
    HashSet<NodeIndex> seen;
    for (const ResultRow& row : rows) {
        poll_cancellation();
        for (const Expression& expression : clause.expressions) {
            const auto* variable = expression.get_if<expr::Variable>();
            if (!variable) fail("DELETE expects variable names, got " + debug_text(expression));
            if (const NodeIndex* node = row.node_bindings.find(variable->name)) {
                if (seen.insert(*node).second) out.nodes.push_back(*node);
            } else if (const RowEdge* edge = row.edge_bindings.find(variable->name)) {
                out.edges.push_back(edge->edge);
            } else {
                fail("Variable '" + variable->name +
                     "' not bound to a node or relationship in DELETE");
            }
        }
    }
    return out;
}

// Bindings of what is gone name no slot from here on: a slot freed here may
// hold a node or edge that a later clause creates.
void forget_removed(const DirGraph& graph, std::vector<ResultRow>& rows) {
    auto gone = [&](NodeIndex n) { return n != kNoIndex && !graph.is_live(n); };
    std::vector<std::string> names;
    for (ResultRow& row : rows) {
        names.clear();
        for (const auto& entry : row.node_bindings) {
            if (gone(entry.second)) names.push_back(entry.first);
        }
        for (const std::string& name : names) row.node_bindings.set(name, kNoIndex);
        names.clear();
        for (const auto& entry : row.edge_bindings) {
            if (entry.second.edge != kNoIndex && !graph.is_live_edge(entry.second.edge)) {
                names.push_back(entry.first);
            }
        }
        for (const std::string& name : names) {
            RowEdge edge = *row.edge_bindings.find(name);
            edge.edge = kNoIndex;
            row.edge_bindings.set(name, edge);
        }
        names.clear();
        for (const auto& entry : row.path_bindings) names.push_back(entry.first);
        for (const std::string& name : names) {
            RowPath path = *row.path_bindings.find(name);
            bool changed = gone(path.source) || gone(path.target);
            if (gone(path.source)) path.source = kNoIndex;
            if (gone(path.target)) path.target = kNoIndex;
            for (RowPathStep& step : path.steps) {
                if (!gone(step.node)) continue;
                step.node = kNoIndex;
                changed = true;
            }
            if (changed) row.path_bindings.set(name, std::move(path));
        }
    }
}

}  // namespace

ResultSet run_delete(MutationContext& context, const DeleteClause& clause, ResultSet input) {
    DirGraph& graph = context.graph;
    const Collected collected = collect(clause, input.rows);
    if (!clause.detach) {
        for (NodeIndex n : collected.nodes) {
            if (graph.is_live(n) && has_edges(graph, n)) {
                fail("Cannot delete node '" + node_display_name(graph, n) +
                     "' because it still has relationships. Use DETACH DELETE to delete the "
                     "node and all its relationships.");
            }
        }
    }
    for (EdgeIndex e : collected.edges) {
        if (graph.remove_edge(e)) ++context.stats.relationships_deleted;
    }
    if (clause.detach) {
        for (NodeIndex n : collected.nodes) {
            if (!graph.is_live(n)) continue;
            while (graph.first_out(n) != kNoIndex) {
                graph.remove_edge(graph.first_out(n));
                ++context.stats.relationships_deleted;
            }
            while (graph.first_in(n) != kNoIndex) {
                graph.remove_edge(graph.first_in(n));
                ++context.stats.relationships_deleted;
            }
        }
    }
    if (context.removed_nodes) {
        for (NodeIndex n : collected.nodes) {
            if (graph.is_live(n)) context.removed_nodes->push_back(n);
        }
    }
    context.stats.nodes_deleted += remove_nodes(graph, collected.nodes);
    forget_removed(graph, input.rows);
    return input;
}

}  // namespace tw::cypher
