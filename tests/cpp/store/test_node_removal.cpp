// Removing nodes with their index upkeep.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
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

// A type's list drops removed nodes only when it is next read; whatever the
// order of additions (taking freed slots again, for the same type or
// another), removals and reads, every read must see what removing each node
// from its list at once gives, and the indexes what building them afresh gives.
TEST(RemoveNodes, DeferredListRemovalsAgreeWithRemovalAtOnce) {
    DirGraph graph;
    const std::vector<NameId> types = {graph.intern("A"), graph.intern("B")};
    const NameId k = graph.intern("k");
    graph.create_index(types[0], k);
    graph.build_id_index(types[0]);
    std::map<NameId, std::vector<NodeIndex>> expected;
    std::vector<NodeIndex> live;
    std::mt19937 random(11);
    int64_t next_id = 0;
    auto check_counts = [&] {
        for (NameId type : types) ASSERT_EQ(graph.type_node_count(type), expected[type].size());
    };
    auto remove = [&](std::vector<NodeIndex> gone) {
        for (NodeIndex n : gone) {
            std::erase(expected[graph.node_type(n)], n);
            std::erase(live, n);
        }
        ASSERT_EQ(remove_nodes(graph, gone), gone.size());
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t action = random() % 10;
        const NameId type = types[random() % types.size()];
        if (action < 6 || live.empty()) {
            const NodeIndex n = graph.add_node(type, I(next_id++), S("t"));
            graph.set_node_property(n, k, I(int64_t(random() % 5)));
            // As a node batch files it.
            if (IdIndex* ids = graph.built_id_index(type)) ids->insert_or_assign(I(next_id - 1), n);
            graph.index_new_node(type, n);
            expected[type].push_back(n);
            live.push_back(n);
        } else if (action < 8) {
            std::vector<NodeIndex> gone;
            for (uint32_t i = random() % 3; i < 3 && gone.size() < live.size(); ++i) {
                const NodeIndex n = live[random() % live.size()];
                if (std::find(gone.begin(), gone.end(), n) == gone.end()) gone.push_back(n);
            }
            remove(gone);
        } else if (action == 8) {
            ASSERT_EQ(graph.nodes_of_type(type), expected[type]);
        } else {
            for (NameId t : types) ASSERT_EQ(graph.type_lists().at(t), expected[t]);
        }
        check_counts();
    }
    // Many at once: half of the live nodes.
    std::shuffle(live.begin(), live.end(), random);
    remove(std::vector<NodeIndex>(live.begin(), live.begin() + live.size() / 2));
    check_counts();

    DirGraph afresh = graph;
    afresh.reindex();
    afresh.build_id_index(types[0]);
    for (NameId type : types) {
        std::vector<NodeIndex> sorted = expected[type];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(afresh.nodes_of_type(type), sorted);
    }
    EXPECT_EQ(graph.nodes_of_type(types[0]), expected[types[0]]);
    const IdIndex* kept = graph.built_id_index(types[0]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size(), expected[types[0]].size());
    for (const auto& [id, n] : *afresh.built_id_index(types[0])) {
        auto found = kept->find(id);
        ASSERT_NE(found, kept->end());
        EXPECT_EQ(found->second, n);
    }
    for (int64_t value = 0; value < 5; ++value) {
        auto filed = [&](const DirGraph& g) {
            const auto* nodes = g.lookup_by_index(types[0], k, I(value));
            std::vector<NodeIndex> out = nodes ? *nodes : std::vector<NodeIndex>{};
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(filed(graph), filed(afresh)) << "k = " << value;
    }
}

}  // namespace
}  // namespace tw
