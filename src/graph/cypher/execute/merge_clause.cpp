// MERGE: one node, or one edge between two bound nodes, found or created per
// row, then its ON MATCH SET or ON CREATE SET items.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/merge_node_search.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/pattern_creation.h"
#include "graph/cypher/execute/property_writer.h"
#include "graph/cypher/execute/unfindable_ids.h"

namespace tw::cypher {
namespace {

// The most recently added edge of `type` from `source` to `target`, or
// kNoIndex. Both lists run newest first and each holds every such edge, so
// stepping them side by side finds the same edge as the source's list alone
// at the cost of the shorter list: a hub's long list is not walked whole.
// Each step is a unit of work: two hubs may share a great many edges.
EdgeIndex newest_edge(const DirGraph& graph, NodeIndex source, NodeIndex target, NameId type) {
    EdgeIndex out = graph.first_out(source);
    EdgeIndex in = graph.first_in(target);
    while (out != kNoIndex && in != kNoIndex) {
        poll_cancellation();
        if (graph.edge_target(out) == target && graph.edge_type(out) == type) return out;
        if (graph.edge_source(in) == source && graph.edge_type(in) == type) return in;
        out = graph.next_out(out);
        in = graph.next_in(in);
    }
    return kNoIndex;
}

NodeIndex bound_end(const ResultRow& row, const CreateElement& element, const char* message) {
    const auto* node = std::get_if<CreateNodePattern>(&element);
    if (node) refuse_null_endpoint(row, node->variable, "MERGE");
    const NodeIndex* bound =
        node && node->variable ? row.node_bindings.find(*node->variable) : nullptr;
    if (!bound) fail(message);
    return *bound;
}

class Merger {
  public:
    Merger(MutationContext& context, const MergeClause& clause, size_t rows)
        : context_(context),
          clause_(clause),
          search_(context.executor),
          // A node created for one row is found through the indexes by the next.
          creator_(context, rows, IndexUpkeep::NodeByNode),
          writer_(context) {
        if (clause.on_create) writer_.expect(*clause.on_create, rows);
        if (clause.on_match) writer_.expect(*clause.on_match, rows);
    }

    void merge(ResultRow& row) {
        poll_cancellation();
        const auto& elements = clause_.pattern.elements;
        bool matched = false;
        if (elements.size() == 1) {
            matched = merge_node(row);
        } else if (elements.size() == 3) {
            matched = merge_edge(row);
        } else {
            fail("MERGE supports single-node or single-edge patterns only");
        }
        if (!matched && elements.size() == 1) {
            // Also when the variable names a node removed earlier in the query.
            creator_.create_node(std::get<CreateNodePattern>(elements[0]), row);
        } else if (!matched) {
            creator_.create(clause_.pattern, row);
        }
        const auto& items = matched ? clause_.on_match : clause_.on_create;
        if (items) writer_.write(*items, row);
    }

    void finish() {
        creator_.finish();
        writer_.finish();
    }

  private:
    bool merge_node(ResultRow& row) {
        const auto* node = std::get_if<CreateNodePattern>(&clause_.pattern.elements[0]);
        if (!node) fail("MERGE pattern must start with a node");
        const DirGraph& graph = context_.graph;
        refuse_null_endpoint(row, node->variable, "MERGE");
        if (node->variable) {
            const NodeIndex* bound = row.node_bindings.find(*node->variable);
            if (bound && graph.is_live(*bound)) return true;
        }
        const std::optional<NodeIndex> found = search_.find(*node, row);
        if (found && node->variable) row.node_bindings.set(*node->variable, *found);
        return found.has_value();
    }

    bool merge_edge(ResultRow& row) {
        const auto& elements = clause_.pattern.elements;
        NodeIndex first =
            bound_end(row, elements[0], "MERGE path: source node must be bound by prior MATCH");
        NodeIndex last =
            bound_end(row, elements[2], "MERGE path: target node must be bound by prior MATCH");
        const auto* edge = std::get_if<CreateEdgePattern>(&elements[1]);
        if (!edge) fail("Expected edge in MERGE path pattern");
        const DirGraph& graph = context_.graph;
        live_endpoint(graph, first, std::get<CreateNodePattern>(elements[0]));
        live_endpoint(graph, last, std::get<CreateNodePattern>(elements[2]));
        if (edge->direction == EdgeDirection::Incoming) std::swap(first, last);
        const auto type = graph.find_name(edge->connection_type);
        if (!type) return false;
        const EdgeIndex e = newest_edge(graph, first, last, *type);
        if (e == kNoIndex) return false;
        if (edge->variable) row.edge_bindings.set(*edge->variable, RowEdge{e, *type, first, last});
        return true;
    }

    MutationContext& context_;
    const MergeClause& clause_;
    MergeNodeSearch search_;
    PatternCreator creator_;
    PropertyWriter writer_;
};

}  // namespace

ResultSet run_merge(MutationContext& context, const MergeClause& clause, ResultSet input) {
    refuse_unfindable_merge_ids(context.executor, clause, input);
    Merger merger(context, clause, input.rows.size());
    for (ResultRow& row : input.rows) merger.merge(row);
    merger.finish();
    return input;
}

}  // namespace tw::cypher
