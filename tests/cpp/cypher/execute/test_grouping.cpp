// Grouping of values as RETURN and WITH group them, by the value itself and
// by its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/cypher/execute/row_groups.h"
#include "graph/cypher/execute/value_group_index.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

// Each stored value is remembered under its position as group number, so a find that hits returns
// that position, S("group1") giving 2.
TEST(ValueGroupIndex, FindsOnlyTheSameKindAndPayload) {
    ValueGroupIndex index;
    const std::vector<Value> stored = {I(1),    S("group0"), S("group1"),
                                       S(""),   F(-0.0),     S("a long text of many bytes"),
                                       B(true), Null()};
    for (size_t g = 0; g < stored.size(); ++g) index.remember(stored[g], g);
    // Equal copies in other buffers find the group; near misses do not.
    const Value long_copy = S(std::string("a long text of many ") + "bytes");
    // The second round asks the same questions and must get the same answers, misses included.
    for (size_t round = 0; round < 2; ++round) {
        EXPECT_EQ(index.find(S("group1")), 2u);
        EXPECT_EQ(index.find(long_copy), 5u);
        EXPECT_EQ(index.find(S("")), 3u);
        EXPECT_EQ(index.find(I(1)), 0u);
        EXPECT_EQ(index.find(Null()), 7u);
        EXPECT_FALSE(index.find(S("1")));
        // U(1) differs from I(1) only in kind, and F(0.0) from the stored F(-0.0) only in sign;
        // both miss.
        EXPECT_FALSE(index.find(U(1)));
        EXPECT_FALSE(index.find(F(0.0)));
        EXPECT_FALSE(index.find(S("group")));
        // The embedded zero byte makes a seven-byte text, so the whole length counts, not the text
        // up to the first zero.
        EXPECT_FALSE(index.find(S(std::string("group1\0", 7))));
        EXPECT_FALSE(index.find(B(false)));
    }
}

TEST(RowGroups, StoredValuesGroupByTheirText) {
    const DirGraph graph;
    const TextMap<Value> params;
    const CypherExecutor executor(graph, params);
    const Expression key{expr::PropertyAccess{"n", "x"}};
    RowGroups groups(executor, {&key});
    const std::vector<Value> values = {I(1),    S("1"), F(1.0),   Null(),   S("null"), U(1),
                                       F(kNaN), I(1),   S("1.0"), F(-kNaN), B(true),   S("true")};
    std::vector<size_t> found;
    for (const Value& v : values) {
        const Value* one[] = {&v};
        found.push_back(groups.group_of_stored(one));
    }
    // I(1), S("1"), U(1) and I(1) share group 0; F(1.0) and S("1.0") share group 1; Null and
    // "null" share group 2; both NaNs share group 3; true and "true" share group 4.
    EXPECT_EQ(found, (std::vector<size_t>{0, 0, 1, 2, 2, 0, 3, 0, 1, 3, 4, 4}));
    EXPECT_EQ(groups.size(), 5u);
    // Group 0 was opened by I(1), so its key stays Int64 even though S("1") joined it later.
    EXPECT_EQ(groups.key_values(0)[0].kind(), ValueKind::Int64);  // the first row's value
}

}  // namespace
}  // namespace tw::cypher
