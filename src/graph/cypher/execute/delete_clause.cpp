// DELETE and DETACH DELETE. Every check runs before the first removal, so a
// DELETE that fails leaves the store as it was; one stopped during the
// removals (Ctrl-C) keeps what it removed, as any write stopped part-way.
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/write_targets.h"
#include "graph/cypher/plan/tree_debug_text.h"
#include "graph/store/node_removal.h"

namespace tw::cypher {
namespace {

// How the relationships error names a node: its `name` property, else its
// title, as the plain text a read-out shows ("Alice", "7"), not the value's
// debug form.
std::string node_display_name(const DirGraph& graph, NodeIndex n) {
    const Value* name = graph.node_property(n, "name");
    return value_to_string(name ? *name : graph.node_title(n));
}

bool has_edges(const DirGraph& graph, NodeIndex n) {
    return graph.first_out(n) != kNoIndex || graph.first_in(n) != kNoIndex;
}

// Removes the edges at `n`, outgoing first, each counted as work; returns
// how many.
uint64_t remove_edges_at(DirGraph& graph, NodeIndex n) {
    uint64_t removed = 0;
    while (graph.first_out(n) != kNoIndex) {
        poll_cancellation();
        graph.remove_edge(graph.first_out(n));
        ++removed;
    }
    while (graph.first_in(n) != kNoIndex) {
        poll_cancellation();
        graph.remove_edge(graph.first_in(n));
        ++removed;
    }
    return removed;
}

// Those of `candidates` that are gone leave the selection of the graph
// object the run writes through: all of them after the removal, the ones
// it reached when it stopped part-way.
void note_removed(MutationContext& context, const std::vector<NodeIndex>& candidates) {
    if (!context.removed_nodes) return;
    for (NodeIndex n : candidates) {
        if (!context.graph.is_live(n)) context.removed_nodes->push_back(n);
    }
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
            } else if (!holds_null(row, variable->name)) {
                // A null one is what OPTIONAL MATCH did not find: nothing to remove.
                fail(not_bound_for_delete(variable->name));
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
            poll_cancellation();
            if (graph.is_live(n) && has_edges(graph, n)) {
                fail("Cannot delete node '" + node_display_name(graph, n) +
                     "' because it still has relationships. Use DETACH DELETE to delete the "
                     "node and all its relationships.");
            }
        }
    }
    // Each removal counts as work: a stop ends the clause between two of
    // them, what was removed staying removed, as after any failure.
    for (EdgeIndex e : collected.edges) {
        poll_cancellation();
        if (graph.remove_edge(e)) ++context.stats.relationships_deleted;
    }
    if (clause.detach) {
        for (NodeIndex n : collected.nodes) {
            poll_cancellation();
            if (!graph.is_live(n)) continue;
            context.stats.relationships_deleted += remove_edges_at(graph, n);
        }
    }
    std::vector<NodeIndex> live;
    for (NodeIndex n : collected.nodes) {
        if (graph.is_live(n)) live.push_back(n);
    }
    try {
        context.stats.nodes_deleted += remove_nodes(graph, live);
    } catch (...) {
        note_removed(context, live);
        throw;
    }
    note_removed(context, live);
    forget_removed(graph, input.rows);
    return input;
}

}  // namespace tw::cypher
