// IS NULL and = of bare variables that stand for a binding: a node by its
// index (a null title makes no null node), a relationship by its edge, a
// path by its walk, whichever layout the row holds it in; a value of the
// name hides the binding, and a name without a binding leaves the answer to
// the values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/cypher/execute/bound_variable.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

struct Bindings {
    DirGraph graph;
    ResultRow row;
};

// Nodes 0 (titled), 1 (title null) and 2 (removed); edges 5 and 6; the walk
// 0 -(7)-> 1 -(8)-> 3 held as a shortest path and as a variable-length walk,
// and walks that differ in a type or a node; values x (null) and y (5).
Bindings make_bindings() {
    Bindings b;
    const NameId type = b.graph.intern("T");
    const NodeIndex titled = b.graph.add_node(type, U(1), S("same"));
    const NodeIndex untitled = b.graph.add_node(type, U(2), Null());
    const NodeIndex removed = b.graph.add_node(type, U(3), S("same"));
    b.graph.remove_node(removed);
    ResultRow& row = b.row;
    row.node_bindings.set("a", titled);
    row.node_bindings.set("also_a", titled);
    row.node_bindings.set("untitled", untitled);
    row.node_bindings.set("removed", removed);
    row.node_bindings.set("hidden", titled);
    row.values.set("hidden", S("same"));
    row.edge_bindings.set("r", RowEdge{5, 0, 0, 1});
    row.edge_bindings.set("also_r", RowEdge{5, 0, 0, 1});
    row.edge_bindings.set("s", RowEdge{6, 0, 0, 1});
    row.path_bindings.set("walk", RowPath{{{1, 7}, {3, 8}}, 2, 0, 3});
    row.path_bindings.set("shortest", RowPath{{{0, 7}, {1, 8}, {3, kNoIndex}}, 2, 0, 3});
    row.path_bindings.set("other_type", RowPath{{{1, 7}, {3, 7}}, 2, 0, 3});
    row.path_bindings.set("other_start", RowPath{{{1, 7}, {3, 8}}, 2, 4, 3});
    row.path_bindings.set("shorter", RowPath{{{1, 7}}, 1, 0, 1});
    row.values.set("x", Null());
    row.values.set("y", I(5));
    return b;
}

Expression variable(const std::string& name) {
    return Expression(expr::Variable{name});
}

TEST(BoundVariable, IsNullAnswersWhetherTheBindingIsThere) {
    const Bindings b = make_bindings();
    const auto is_null = [&](const std::string& name) {
        return bound_variable_is_null(b.graph, b.row, variable(name));
    };
    EXPECT_EQ(is_null("a"), false);
    EXPECT_EQ(is_null("untitled"), false);
    EXPECT_EQ(is_null("removed"), true);  // as count() leaves it out
    EXPECT_EQ(is_null("r"), false);
    EXPECT_EQ(is_null("shortest"), false);
    // The value decides.
    EXPECT_EQ(is_null("hidden"), std::nullopt);
    EXPECT_EQ(is_null("x"), std::nullopt);
    EXPECT_EQ(is_null("unbound"), std::nullopt);
    EXPECT_EQ(bound_variable_is_null(b.graph, b.row, Expression(expr::Literal{Null()})),
              std::nullopt);
}

struct EqualityCase {
    const char* left;
    const char* right;
    std::optional<bool> equal;
};

class BoundVariablesEqual : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(BoundVariablesEqual, ComparesWhatTheyStandFor) {
    static const Bindings b = make_bindings();
    const EqualityCase& c = GetParam();
    EXPECT_EQ(bound_variables_equal(b.graph, b.row, variable(c.left), variable(c.right)), c.equal)
        << c.left << " = " << c.right;
    EXPECT_EQ(bound_variables_equal(b.graph, b.row, variable(c.right), variable(c.left)), c.equal)
        << c.right << " = " << c.left;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundVariablesEqual,
    ::testing::Values(
        EqualityCase{"a", "also_a", true}, EqualityCase{"a", "untitled", false},
        EqualityCase{"a", "a", true}, EqualityCase{"r", "also_r", true},
        EqualityCase{"r", "s", false}, EqualityCase{"a", "r", false},
        EqualityCase{"r", "walk", false}, EqualityCase{"walk", "shortest", true},
        EqualityCase{"walk", "other_type", false}, EqualityCase{"walk", "other_start", false},
        EqualityCase{"shortest", "other_start", false}, EqualityCase{"walk", "shorter", false},
        // a binding is no null, whatever its title
        EqualityCase{"untitled", "x", false}, EqualityCase{"r", "unbound", false},
        // against a value, or with no binding at all, the values decide
        EqualityCase{"a", "y", std::nullopt}, EqualityCase{"a", "hidden", std::nullopt},
        EqualityCase{"x", "y", std::nullopt}, EqualityCase{"removed", "x", std::nullopt}));

TEST(BoundVariable, OnlyTwoBareVariablesCompareByBinding) {
    const Bindings b = make_bindings();
    const Expression title(expr::Literal{S("same")});
    EXPECT_EQ(bound_variables_equal(b.graph, b.row, variable("a"), title), std::nullopt);
    EXPECT_EQ(bound_variables_equal(b.graph, b.row, title, variable("a")), std::nullopt);
}

}  // namespace
}  // namespace tw::cypher
