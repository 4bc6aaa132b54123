// What a bare variable stands for in a DISTINCT or grouping key: the
// binding of its name unless a value of that name hides it.
#include <gtest/gtest.h>

#include <string>

#include "graph/cypher/execute/identity_key.h"
#include "graph/cypher/execute/key_parts.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

std::string binding_key(const ResultRow& row, const std::string& name) {
    std::string key;
    EXPECT_TRUE(append_binding_key(row, name, key));
    return key;
}

TEST(IdentityKey, AShortestPathAndAWalkOfTheSameHopsAreOnePath) {
    // 1 -(type 7)-> 2 -(type 8)-> 3, listed both ways a row holds a path.
    ResultRow row;
    row.path_bindings.set("walk", RowPath{{{2, 7}, {3, 8}}, 2, 1, 3});
    row.path_bindings.set("shortest", RowPath{{{1, 7}, {2, 8}, {3, kNoIndex}}, 2, 1, 3});
    row.path_bindings.set("other_type", RowPath{{{2, 7}, {3, 7}}, 2, 1, 3});
    row.path_bindings.set("other_node", RowPath{{{4, 7}, {3, 8}}, 2, 1, 3});
    EXPECT_EQ(binding_key(row, "walk"), binding_key(row, "shortest"));
    EXPECT_NE(binding_key(row, "walk"), binding_key(row, "other_type"));
    EXPECT_NE(binding_key(row, "walk"), binding_key(row, "other_node"));
}

TEST(IdentityKey, KindsOfBindingNeverMeetAndAValueHidesTheBinding) {
    ResultRow row;
    row.node_bindings.set("n", 5);
    row.edge_bindings.set("r", RowEdge{5, 0, 1, 2});
    row.node_bindings.set("shadowed", 5);
    row.values.set("shadowed", I(5));
    EXPECT_NE(binding_key(row, "n"), binding_key(row, "r"));
    EXPECT_TRUE(stands_for_binding(row, "n"));
    EXPECT_FALSE(stands_for_binding(row, "shadowed"));
    EXPECT_FALSE(stands_for_binding(row, "unbound"));

    const Expression shadowed{expr::Variable{"shadowed"}};
    std::string by_value;
    append_identity_key(shadowed, row, I(5), by_value);
    std::string by_text;
    append_text_part(S("5"), by_text);
    EXPECT_EQ(by_value, by_text);
}

}  // namespace
}  // namespace tw::cypher
