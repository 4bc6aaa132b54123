// Removing nodes with their index upkeep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/store/node_removal.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::I;
using test::S;

// Four nodes of type T (k = 0, 1, 0, 1; ids 10..13) with an index on k, a
// composite index on (k, c) and an id index; edges 0 -> 1 and 1 -> 1.
struct Store {
    DirGraph graph;
    NameId type = graph.intern("T");
    NameId k = graph.intern("k");
    NameId c = graph.intern("c");
    std::vector<NodeIndex> nodes;

    Store() {
        for (int i = 0; i < 4; ++i) {
            const NodeIndex n = graph.add_node(type, I(10 + i), S("n" + std::to_string(i)));
            graph.set_node_property(n, k, I(i % 2));
            graph.set_node_property(n, c, S("x"));
            nodes.push_back(n);
        }
        graph.add_edge(nodes[0], nodes[1], graph.intern("R"));
        graph.add_edge(nodes[1], nodes[1], graph.intern("R"));
        graph.create_index(type, k);
        graph.create_composite_index(type, {k, c});
        graph.build_id_index(type);
    }
};

TEST(RemoveNodes, TakesNodesOutOfEveryIndexOnce) {
    Store s;
    const std::vector<NodeIndex> gone = {s.nodes[1], s.nodes[1], s.nodes[3], 999};
    EXPECT_EQ(remove_nodes(s.graph, gone), 2u);
    EXPECT_EQ(s.graph.node_count(), 2u);
    EXPECT_EQ(s.graph.edge_count(), 0u);
    EXPECT_EQ(s.graph.nodes_of_type(s.type), (std::vector<NodeIndex>{s.nodes[0], s.nodes[2]}));
    // The emptied list under k = 1 goes, as a rebuild would leave it.
    EXPECT_EQ(s.graph.lookup_by_index(s.type, s.k, I(1)), nullptr);
    ASSERT_NE(s.graph.lookup_by_index(s.type, s.k, I(0)), nullptr);
    EXPECT_EQ(s.graph.lookup_by_index(s.type, s.k, I(0))->size(), 2u);
    EXPECT_EQ(s.graph.lookup_by_composite_index(s.type, {s.k, s.c}, {I(1), S("x")}), nullptr);
    EXPECT_FALSE(s.graph.lookup_by_id(s.type, I(11)).has_value());
    EXPECT_EQ(s.graph.lookup_by_id(s.type, I(12)), s.nodes[2]);
    EXPECT_EQ(remove_nodes(s.graph, gone), 0u);
}

}  // namespace
}  // namespace tw
