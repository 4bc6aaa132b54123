// A type's id index, once built, answers every lookup of the type alone, a
// miss included: the writers keep it holding every node of the type, or
// drop it where they cannot.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graph/store/dir_graph.h"
#include "graph/store/node_removal.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

class IdIndexUpkeep : public ::testing::Test {
  protected:
    DirGraph g;
    NameId type = g.intern("A");

    // Adds a node through add_node alone, which leaves it out of a built id index, so a test can
    // plant a node no lookup through that index can find.
    NodeIndex add(Value id) { return g.add_node(type, std::move(id), S("t")); }
    // Removes through remove_nodes, the writer whose index upkeep these tests check.
    void remove(NodeIndex n) { remove_nodes(g, std::vector<NodeIndex>{n}); }
};

TEST_F(IdIndexUpkeep, AMissIsAnsweredByTheIndexWithoutAScan) {
    add(I(1));
    g.build_id_index(type);
    // Stored past the index, as no writer does: only a scan could find it.
    const NodeIndex unfiled = add(I(2));
    // While the index is built, the unfiled id misses under each of three numeric forms, showing
    // that no fallback scan runs.
    for (const Value& id : {I(2), U(2), F(2.0)}) {
        EXPECT_EQ(g.lookup_by_id(type, id), std::nullopt);
        EXPECT_EQ(g.get_node_by_id(type, id), std::nullopt);
    }
    // The batch lookup answers by position: I(2) misses, and I(1), filed before the build, is
    // found.
    std::vector<std::optional<NodeIndex>> found(2);
    const std::vector<Value> ids = {I(2), I(1)};
    g.lookup_by_ids(type, ids, found);
    EXPECT_EQ(found[0], std::nullopt);
    EXPECT_TRUE(found[1].has_value());

    // Once the index is dropped, lookups find the node by I(2) and by F(2.0) alike.
    g.drop_id_index(type);
    EXPECT_EQ(g.lookup_by_id(type, I(2)), unfiled);
    EXPECT_EQ(g.get_node_by_id(type, F(2.0)), unfiled);
}

TEST_F(IdIndexUpkeep, RemovingTheNodeAnIdNamesLetsTheOtherWithThatIdBeFound) {
    const NodeIndex first = add(I(7));
    const NodeIndex second = add(I(7));
    add(I(8));
    // Of two nodes sharing id 7, the later one is returned, and the duplicates leave no distinct
    // index.
    ASSERT_EQ(g.get_node_by_id(type, I(7)), second);
    EXPECT_EQ(g.distinct_id_index(type), nullptr);
    remove(second);
    // After the duplicate goes, the remaining node is found, by F(7.0) too, and a distinct index
    // is reported.
    EXPECT_EQ(g.get_node_by_id(type, I(7)), first);
    EXPECT_EQ(g.get_node_by_id(type, F(7.0)), first);
    EXPECT_NE(g.distinct_id_index(type), nullptr);
}

TEST_F(IdIndexUpkeep, RemovalFromDistinctIdsKeepsTheIndex) {
    const NodeIndex one = add(I(1));
    const NodeIndex two = add(U(2));
    g.build_id_index(type);
    remove(one);
    ASSERT_NE(g.distinct_id_index(type), nullptr);
    // The kept index loses exactly the removed entry, and the U(2) node is still found by I(2).
    EXPECT_EQ(g.built_id_index(type)->size(), 1u);
    EXPECT_EQ(g.lookup_by_id(type, I(1)), std::nullopt);
    EXPECT_EQ(g.lookup_by_id(type, I(2)), two);
}

TEST_F(IdIndexUpkeep, RemovingANodeWhoseIdNoLookupFindsDropsTheIndex) {
    const NodeIndex nan = add(F(kNaN));
    const NodeIndex kept = add(I(3));
    g.build_id_index(type);
    // A NaN id matches no lookup, so removing that node drops the built index; the other node is
    // still found.
    remove(nan);
    EXPECT_EQ(g.built_id_index(type), nullptr);
    EXPECT_EQ(g.get_node_by_id(type, I(3)), kept);
    EXPECT_NE(g.distinct_id_index(type), nullptr);
}

TEST_F(IdIndexUpkeep, MovingANodeToAnotherTypeDropsBothIndexes) {
    const NameId other = g.intern("B");
    const NodeIndex n = add(I(5));
    g.add_node(other, I(6), S("t"));
    g.build_id_index(type);
    g.build_id_index(other);
    // Retyping changes the node sets of both types, so neither index is kept.
    g.set_node_type(n, other);
    EXPECT_EQ(g.built_id_index(type), nullptr);
    EXPECT_EQ(g.built_id_index(other), nullptr);
}

TEST_F(IdIndexUpkeep, DistinctOnlyWhenBuiltAndOneEntryPerNode) {
    add(I(1));
    add(F(1.0));  // another id: the index keys ids strictly
    EXPECT_EQ(g.distinct_id_index(type), nullptr);
    g.build_id_index(type);
    EXPECT_NE(g.distinct_id_index(type), nullptr);
    add(S("x"));  // unfiled, as no writer leaves it
    // An unfiled node means the index no longer covers the type, so it is not reported as
    // distinct.
    EXPECT_EQ(g.distinct_id_index(type), nullptr);
    const NameId nope = g.intern("Nope");
    // A type with no nodes has no index until one is built, and an index built over zero nodes
    // counts as distinct.
    EXPECT_EQ(g.distinct_id_index(nope), nullptr);
    g.build_id_index(nope);
    EXPECT_NE(g.distinct_id_index(nope), nullptr);
}

}  // namespace
}  // namespace tw
