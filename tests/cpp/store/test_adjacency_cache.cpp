// The contiguous adjacency snapshots: same neighbours in the same order as
// the store's lists, shared while the edges stay the same and built anew
// after any change, also in a copy of the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;

// The other ends along the store's list of `n`, newest first.
Nodes list_walk(const DirGraph& g, NodeIndex n, NameId type, bool outgoing) {
    Nodes nodes;
    if (!g.is_live(n)) return nodes;
    if (outgoing) {
        for (EdgeIndex e = g.first_out(n); e != kNoIndex; e = g.next_out(e)) {
            if (g.edge_type(e) == type) nodes.push_back(g.edge_target(e));
        }
    } else {
        for (EdgeIndex e = g.first_in(n); e != kNoIndex; e = g.next_in(e)) {
            if (g.edge_type(e) == type) nodes.push_back(g.edge_source(e));
        }
    }
    return nodes;
}

Nodes snapshot_of(const DirGraph& g, NodeIndex n, NameId type, bool outgoing) {
    auto span = g.adjacency(type, outgoing)->neighbours(n);
    return Nodes(span.begin(), span.end());
}

// The other ends along both lists, outgoing first, leaving out self-loops
// the second time; kAnyConnectionType keeps every connection.
Nodes both_lists_walk(const DirGraph& g, NodeIndex n, NameId type) {
    Nodes nodes;
    if (!g.is_live(n)) return nodes;
    for (EdgeIndex e = g.first_out(n); e != kNoIndex; e = g.next_out(e)) {
        if (type == kAnyConnectionType || g.edge_type(e) == type) nodes.push_back(g.edge_target(e));
    }
    for (EdgeIndex e = g.first_in(n); e != kNoIndex; e = g.next_in(e)) {
        if ((type == kAnyConnectionType || g.edge_type(e) == type) && g.edge_source(e) != n) {
            nodes.push_back(g.edge_source(e));
        }
    }
    return nodes;
}

Nodes any_type_walk(const DirGraph& g, NodeIndex n, bool outgoing) {
    Nodes nodes;
    if (!g.is_live(n)) return nodes;
    if (outgoing) {
        for (EdgeIndex e = g.first_out(n); e != kNoIndex; e = g.next_out(e)) {
            nodes.push_back(g.edge_target(e));
        }
    } else {
        for (EdgeIndex e = g.first_in(n); e != kNoIndex; e = g.next_in(e)) {
            nodes.push_back(g.edge_source(e));
        }
    }
    return nodes;
}

Nodes view_of(const DirGraph& g, NodeIndex n, NameId type, AdjacencyDirection direction) {
    auto span = g.adjacency(type, direction)->neighbours(n);
    return Nodes(span.begin(), span.end());
}

// The views over every connection type and over both directions.
void expect_wide_views_match_lists(const DirGraph& g) {
    for (NodeIndex n = 0; n < g.node_slot_count() + 3; ++n) {
        EXPECT_EQ(view_of(g, n, kAnyConnectionType, AdjacencyDirection::Outgoing),
                  any_type_walk(g, n, true))
            << "node " << n;
        EXPECT_EQ(view_of(g, n, kAnyConnectionType, AdjacencyDirection::Incoming),
                  any_type_walk(g, n, false))
            << "node " << n;
        for (NameId type : {kAnyConnectionType, *g.find_name("A"), *g.find_name("B")}) {
            EXPECT_EQ(view_of(g, n, type, AdjacencyDirection::Both), both_lists_walk(g, n, type))
                << "node " << n << " type " << type;
        }
    }
}

// Every node, both directions, both connection types, and a few indices
// beyond the slots.
void expect_matches_lists(const DirGraph& g) {
    for (const char* name : {"A", "B"}) {
        const NameId type = *g.find_name(name);
        for (bool outgoing : {true, false}) {
            for (NodeIndex n = 0; n < g.node_slot_count() + 3; ++n) {
                EXPECT_EQ(snapshot_of(g, n, type, outgoing), list_walk(g, n, type, outgoing))
                    << "node " << n << " type " << name << (outgoing ? " out" : " in");
            }
        }
    }
}

class AdjacencyCacheTest : public ::testing::Test {
  protected:
    DirGraph g;
    NameId a = g.intern("A");
    NameId b = g.intern("B");
    Nodes n;
    std::vector<EdgeIndex> e;

    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            n.push_back(g.add_node(g.intern("P"), Value::int64(i), Value::string("t")));
        }
        // Mixed types, a self-loop, a repeated pair and a removed slot that
        // a later edge reuses, so list order is not index order.
        e = {g.add_edge(n[0], n[1], a), g.add_edge(n[0], n[2], b), g.add_edge(n[0], n[3], a),
             g.add_edge(n[2], n[2], a), g.add_edge(n[3], n[0], a), g.add_edge(n[0], n[1], a)};
        g.remove_edge(e[1]);
        e[1] = g.add_edge(n[0], n[4], a);
    }
};

TEST_F(AdjacencyCacheTest, FollowsListOrder) {
    expect_matches_lists(g);
    EXPECT_EQ(snapshot_of(g, n[0], a, true), (Nodes{n[4], n[1], n[3], n[1]}));
}

TEST_F(AdjacencyCacheTest, AnyTypeAndBothDirectionsFollowListOrder) {
    expect_wide_views_match_lists(g);
    // Outgoing first, then incoming; the self-loop of n[2] once.
    EXPECT_EQ(view_of(g, n[0], kAnyConnectionType, AdjacencyDirection::Both),
              (Nodes{n[4], n[1], n[3], n[1], n[3]}));
    EXPECT_EQ(view_of(g, n[2], kAnyConnectionType, AdjacencyDirection::Both), (Nodes{n[2]}));
    g.remove_node(n[3]);
    expect_wide_views_match_lists(g);
    EXPECT_NE(g.adjacency(kAnyConnectionType, AdjacencyDirection::Both),
              g.adjacency(kAnyConnectionType, AdjacencyDirection::Outgoing));
}

TEST_F(AdjacencyCacheTest, KeptWhileEdgesUnchanged) {
    auto first = g.adjacency(a, true);
    g.set_node_property(n[1], g.intern("x"), Value::int64(1));
    g.add_node(g.intern("P"), Value::int64(9), Value::string("t"));
    EXPECT_EQ(g.adjacency(a, true), first);
    EXPECT_EQ(g.adjacency(a, false), g.adjacency(a, false));
    EXPECT_NE(g.adjacency(a, false), first);
}

// Without a reused slot every list runs in descending edge index and the
// snapshot is filled from the slots in storage order; it must still give
// each list's order (also over every type and both directions), and reusing
// a slot must end that shortcut.
TEST(AdjacencyCacheIndexOrder, FilledFromTheSlotsInListOrder) {
    DirGraph g;
    const NameId a = g.intern("A");
    const NameId b = g.intern("B");
    Nodes n;
    for (int i = 0; i < 5; ++i) {
        n.push_back(g.add_node(g.intern("P"), Value::int64(i), Value::null()));
    }
    const EdgeIndex gone = g.add_edge(n[0], n[1], a);
    g.add_edge(n[0], n[2], b);
    g.add_edge(n[2], n[2], a);
    g.add_edge(n[3], n[0], a);
    g.add_edge(n[0], n[4], a);
    g.add_edge(n[0], n[1], a);
    g.add_edge(n[4], n[0], b);
    ASSERT_TRUE(g.remove_edge(gone));
    ASSERT_TRUE(g.remove_node(n[3]));
    ASSERT_TRUE(g.lists_follow_edge_index());
    expect_matches_lists(g);
    expect_wide_views_match_lists(g);
    EXPECT_EQ(snapshot_of(g, n[0], a, true), (Nodes{n[1], n[4]}));

    g.add_edge(n[1], n[0], a);  // takes a vacant slot below the others
    EXPECT_FALSE(g.lists_follow_edge_index());
    expect_matches_lists(g);
    expect_wide_views_match_lists(g);
    g.vacuum();  // relinks every edge in ascending index
    EXPECT_TRUE(g.lists_follow_edge_index());
    expect_matches_lists(g);
    expect_wide_views_match_lists(g);
}

struct EdgeChange {
    std::string name;
    std::function<void(DirGraph&, const Nodes&, const std::vector<EdgeIndex>&)> apply;
};

class AdjacencyCacheChangeTest : public AdjacencyCacheTest,
                                 public ::testing::WithParamInterface<EdgeChange> {};

TEST_P(AdjacencyCacheChangeTest, RebuiltAfterChange) {
    expect_matches_lists(g);  // fills the cache
    auto before = g.adjacency(a, true);
    GetParam().apply(g, n, e);
    EXPECT_NE(g.adjacency(a, true), before);
    expect_matches_lists(g);
}

TEST_P(AdjacencyCacheChangeTest, CopyRebuildsAfterItsOwnChange) {
    expect_matches_lists(g);
    DirGraph copy = g;
    EXPECT_EQ(copy.adjacency(a, true), g.adjacency(a, true));  // shared while unchanged
    GetParam().apply(copy, n, e);
    expect_matches_lists(copy);
    expect_matches_lists(g);
    // The original changing the same way afterwards reaches the same
    // version number, and still sees its own edges.
    DirGraph other = g;
    GetParam().apply(g, n, e);
    expect_matches_lists(g);
    expect_matches_lists(other);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AdjacencyCacheChangeTest,
    ::testing::Values(
        EdgeChange{"add",
                   [](DirGraph& g, const Nodes& n, const std::vector<EdgeIndex>&) {
                       g.add_edge(n[4], n[0], g.intern("A"));
                   }},
        EdgeChange{"remove", [](DirGraph& g, const Nodes&,
                                const std::vector<EdgeIndex>& e) { g.remove_edge(e[2]); }},
        EdgeChange{"remove_node", [](DirGraph& g, const Nodes& n,
                                     const std::vector<EdgeIndex>&) { g.remove_node(n[3]); }},
        EdgeChange{"vacuum",
                   [](DirGraph& g, const Nodes& n, const std::vector<EdgeIndex>&) {
                       g.remove_node(n[1]);
                       g.vacuum();
                   }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A snapshot is built only once the list walking asked for since the last
// edge change reaches an eighth of the connections.
TEST(AdjacencyCacheAmortisation, BuildsOnceWalkingWouldCostAsMuch) {
    DirGraph g;
    const NameId k = g.intern("K");
    const NameId t = g.intern("T");
    std::vector<NodeIndex> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(g.add_node(t, Value::int64(i), Value::null()));
    for (int i = 0; i < 80; ++i) g.add_edge(nodes[i], nodes[i + 1], k);  // an eighth is 10

    EXPECT_EQ(g.adjacency_if_worth_it(k, true, 4), nullptr);
    EXPECT_EQ(g.adjacency_if_worth_it(k, true, 4), nullptr);
    auto built = g.adjacency_if_worth_it(k, true, 4);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(g.adjacency_if_worth_it(k, true, 1), built);  // kept while edges stay

    g.add_edge(nodes[0], nodes[2], k);  // a change starts the count again
    EXPECT_EQ(g.adjacency_if_worth_it(k, true, 4), nullptr);
    ASSERT_NE(g.adjacency_if_worth_it(k, true, 100), nullptr);
    auto span = g.adjacency_if_worth_it(k, true, 0)->neighbours(nodes[0]);
    EXPECT_EQ(std::vector<NodeIndex>(span.begin(), span.end()),
              (std::vector<NodeIndex>{nodes[2], nodes[1]}));
}

}  // namespace
}  // namespace tw
