/*
 * Computes the depth each Expression and Predicate node records when it is built. Each constructor
 * visits its own node, takes the largest depth among its direct children, and adds one. A leaf
 * such as a literal, a variable or an EXISTS gets 1, and a + (b * c) gets 3. Children are never
 * walked again because they were built first and already hold their depth, so the cost is constant
 * per node. The parser's make() compares the result with kMaxTreeDepth.
 */
#include "graph/cypher/parse/expression.h"

#include <algorithm>

#include "datatypes/overloaded.h"

namespace tw::cypher {
namespace {

// Largest depth among the items, or 0 for an empty list, so f() and [] count as leaves.
uint32_t deepest(const std::vector<Expression>& list) {
    uint32_t depth = 0;
    for (const Expression& e : list) depth = std::max(depth, e.depth);
    return depth;
}

// Both alternatives of a WHEN condition are boxes whose contents hold a depth, so one generic
// lambda reads either.
uint32_t depth_of(const CaseCondition& condition) {
    return std::visit([](const auto& child) { return child->depth; }, condition);
}

// The depth of the deepest child; 0 for a leaf.
uint32_t children_depth(const Expression::Node& node) {
    return std::visit(
        Overloaded{
            [](const expr::FunctionCall& n) { return deepest(n.args); },
            []<int K>(const expr::Arithmetic<K>& n) {
                return std::max(n.left->depth, n.right->depth);
            },
            [](const expr::Negate& n) { return n.operand->depth; },
            [](const expr::ListLiteral& n) { return deepest(n.items); },
            [](const expr::Case& n) {
                // The operand, the else value, and each branch's condition and result all count as
                // children. A CASE whose parts all have depth 1 gets 2.
                uint32_t depth = 0;
                if (n.operand) depth = (*n.operand)->depth;
                if (n.else_expr) depth = std::max(depth, (*n.else_expr)->depth);
                for (const expr::CaseBranch& branch : n.when_clauses) {
                    depth = std::max({depth, depth_of(branch.condition), branch.result->depth});
                }
                return depth;
            },
            [](const expr::ListComprehension& n) {
                uint32_t depth = n.list_expr->depth;
                if (n.filter) depth = std::max(depth, (*n.filter)->depth);
                if (n.map_expr) depth = std::max(depth, (*n.map_expr)->depth);
                return depth;
            },
            [](const expr::IndexAccess& n) { return std::max(n.expr->depth, n.index->depth); },
            [](const auto&) { return uint32_t{0}; },
        },
        node);
}

uint32_t children_depth(const Predicate::Node& node) {
    return std::visit(
        Overloaded{
            [](const pred::Comparison& n) { return std::max(n.left.depth, n.right.depth); },
            []<int K>(const pred::Junction<K>& n) {
                return std::max(n.left->depth, n.right->depth);
            },
            [](const pred::Not& n) { return n.operand->depth; },
            []<int K>(const pred::NullTest<K>& n) { return n.operand.depth; },
            [](const pred::In& n) { return std::max(n.expr.depth, deepest(n.list)); },
            []<int K>(const pred::TextTest<K>& n) {
                return std::max(n.expr.depth, n.pattern.depth);
            },
            [](const pred::Exists&) { return uint32_t{0}; },
        },
        node);
}

}  // namespace

// The depth is 0 only while the base is built. It is set once the node has been moved in, reading
// the children through `node` because `n` is then moved from.
Expression::Expression(Node n) : TreeNode{std::move(n), 0} {
    depth = children_depth(node) + 1;
}

Predicate::Predicate(Node n) : TreeNode{std::move(n), 0} {
    depth = children_depth(node) + 1;
}

}  // namespace tw::cypher
