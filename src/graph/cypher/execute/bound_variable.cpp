/*
 * Resolves a bare variable on a row to the node, relationship or path it binds, then answers IS
 * NULL and = for it by what it binds rather than by the value it shows. bound_variable looks in
 * the row's values first, then node, edge and path bindings. is_present and same_binding read its
 * result. The two public tests return nullopt whenever the values should decide instead.
 */
#include "graph/cypher/execute/bound_variable.h"

namespace tw::cypher {
namespace {

bool same_walk(const RowPath& a, const RowPath& b) {
    // Two walks match only with the same hop count and start node, and, hop by hop, the same type
    // and the same node reached.
    if (a.hops != b.hops || a.start_node() != b.start_node()) return false;
    for (size_t hop = 0; hop < a.hops; ++hop) {
        if (a.hop_type(hop) != b.hop_type(hop) || a.hop_node(hop) != b.hop_node(hop)) {
            return false;
        }
    }
    return true;
}

bool same_binding(const BoundVariable& a, const BoundVariable& b) {
    // Checked in the order node, edge, path: a node equals only a node with the same index, and
    // mixing kinds gives false. Callers pass two set bindings, so reaching the path line means
    // both hold paths.
    if (a.node || b.node) return a.node && b.node && *a.node == *b.node;
    // Relationships compare by their edge member, not by the RowEdge pointers.
    if (a.edge || b.edge) return a.edge && b.edge && a.edge->edge == b.edge->edge;
    return same_walk(*a.path, *b.path);
}

}  // namespace

BoundVariable bound_variable(const ResultRow& row, std::string_view name) {
    BoundVariable out;
    // A value of the name hides its binding.
    if (row.values.find(name)) return out;
    // The assignment inside the condition keeps the found pointer, and a later map is searched
    // only when this one found nothing, so at most one field is set.
    if ((out.node = row.node_bindings.find(name))) return out;
    if ((out.edge = row.edge_bindings.find(name))) return out;
    out.path = row.path_bindings.find(name);
    return out;
}

bool is_present(const DirGraph& graph, const BoundVariable& bound) {
    // A node counts only while the graph still holds it live; any other binding counts whenever
    // one is set.
    return bound.node ? graph.is_live(*bound.node) : static_cast<bool>(bound);
}

std::optional<bool> bound_variable_is_null(const DirGraph& graph, const ResultRow& row,
                                           const expr::Variable& variable) {
    const BoundVariable bound = bound_variable(row, variable.name);
    if (!bound) return std::nullopt;
    return !is_present(graph, bound);
}

std::optional<bool> bound_variables_equal(const DirGraph& graph, const ResultRow& row,
                                          const expr::Variable& left, const expr::Variable& right) {
    const BoundVariable left_bound = bound_variable(row, left.name);
    const BoundVariable right_bound = bound_variable(row, right.name);
    // With both sides bindings, identity alone decides, whether or not a node is still live.
    if (left_bound && right_bound) return same_binding(left_bound, right_bound);
    const BoundVariable& bound = left_bound ? left_bound : right_bound;
    // A node a DELETE removed shows null, and compares as that.
    if (!bound || !is_present(graph, bound)) return std::nullopt;
    // Only one side is a binding, so the other name is read as a value: an absent or null value
    // makes them unequal, and any other value leaves the decision to the values (nullopt).
    const Value* other = row.values.find(left_bound ? right.name : left.name);
    if (!other || other->is_null()) return false;
    return std::nullopt;
}

}  // namespace tw::cypher
