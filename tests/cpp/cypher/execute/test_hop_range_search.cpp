// The breadth-first search behind shortestPath: walks within a hop range,
// round cycles when the minimum asks for it.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "graph/cypher/execute/hop_range_search.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

struct SearchCase {
    const char* name;
    const char* type;  // nullptr: any type
    EdgeDirection direction;
    size_t min;
    std::optional<size_t> max;  // nothing: no written upper bound
    NodeIndex start;
    NodeIndex end;
    std::vector<NodeIndex> nodes;  // empty: no walk
};

class HopRangeSearchTest : public ::testing::TestWithParam<SearchCase> {};

// T edges 0 -> 1 -> 2 -> 0 and 2 -> 3, added in that order; a U edge 3 -> 1.
DirGraph triangle_with_a_tail() {
    DirGraph g;
    const NameId node = g.intern("N");
    for (int64_t i = 0; i < 4; ++i) g.add_node(node, I(i), S(std::to_string(i)));
    g.rebuild_type_indices();
    const NameId t = g.intern("T");
    const NameId u = g.intern("U");
    g.add_edge(0, 1, t);
    g.add_edge(1, 2, t);
    g.add_edge(2, 0, t);
    g.add_edge(2, 3, t);
    g.add_edge(3, 1, u);
    g.note_connection_type(t);
    g.note_connection_type(u);
    return g;
}

TEST_P(HopRangeSearchTest, FindsTheFewestHopWalkWithinTheRange) {
    const SearchCase& c = GetParam();
    const DirGraph g = triangle_with_a_tail();
    EdgePattern edge;
    if (c.type) edge.connection_type = c.type;
    edge.direction = c.direction;
    edge.var_length = HopRange{c.min, c.max.value_or(10), c.max.has_value()};
    HopRangeSearch search(g, edge, {});
    // A search that ran from elsewhere first leaves nothing behind.
    search.run(3);
    search.run(c.start);
    const std::optional<RowPath> path = search.path_to(c.start, c.end);
    if (c.nodes.empty()) {
        EXPECT_FALSE(path.has_value());
        return;
    }
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->hops + 1, c.nodes.size());
    EXPECT_EQ(path->source, c.start);
    EXPECT_EQ(path->target, c.end);
    std::vector<NodeIndex> nodes;
    for (const RowPathStep& step : path->steps) nodes.push_back(step.node);
    EXPECT_EQ(nodes, c.nodes);
    // Each step names the type of an edge from its node to the next one.
    for (size_t k = 0; k + 1 < path->steps.size(); ++k) {
        const NodeIndex from = path->steps[k].node;
        const NodeIndex to = path->steps[k + 1].node;
        bool joined = false;
        for (EdgeIndex e = g.first_out(from); e != kNoIndex; e = g.next_out(e)) {
            joined |= g.edge_target(e) == to && g.edge_type(e) == path->steps[k].connection_type;
        }
        for (EdgeIndex e = g.first_in(from); e != kNoIndex; e = g.next_in(e)) {
            joined |= g.edge_source(e) == to && g.edge_type(e) == path->steps[k].connection_type;
        }
        EXPECT_TRUE(joined) << "hop " << k;
    }
    EXPECT_EQ(path->steps.back().connection_type, kNoIndex);
}

constexpr EdgeDirection kOut = EdgeDirection::Outgoing;
constexpr EdgeDirection kIn = EdgeDirection::Incoming;
constexpr EdgeDirection kBoth = EdgeDirection::Both;

INSTANTIATE_TEST_SUITE_P(
    Walks, HopRangeSearchTest,
    ::testing::Values(
        SearchCase{"OneHopMinimum", "T", kOut, 1, {}, 0, 3, {0, 1, 2, 3}},
        SearchCase{"TwoHopMinimumAlreadyMet", "T", kOut, 2, {}, 0, 3, {0, 1, 2, 3}},
        SearchCase{"RoundTheCycleOnce", "T", kOut, 4, {}, 0, 3, {0, 1, 2, 0, 1, 2, 3}},
        SearchCase{"RoundTheCycleWithinTheBound", "T", kOut, 4, 6, 0, 3, {0, 1, 2, 0, 1, 2, 3}},
        SearchCase{"RoundTheCyclePastTheBound", "T", kOut, 4, 5, 0, 3, {}},
        SearchCase{"BackToTheStart", "T", kOut, 2, {}, 0, 0, {0, 1, 2, 0}},
        SearchCase{"ExactlyBackToTheStart", "T", kOut, 3, 3, 0, 0, {0, 1, 2, 0}},
        SearchCase{"NoWalkBackForMinimumOne", "T", kOut, 1, {}, 0, 0, {}},
        SearchCase{"NoWalkBackForMinimumZero", "T", kOut, 0, {}, 0, 0, {}},
        SearchCase{"Incoming", "T", kIn, 2, {}, 3, 0, {3, 2, 1, 0}},
        SearchCase{"BothWaysOverOneEdgeTwice", "T", kBoth, 2, {}, 3, 2, {3, 2, 3, 2}},
        SearchCase{"AnyType", nullptr, kOut, 2, {}, 3, 2, {3, 1, 2}},
        SearchCase{"MinimumAboveMaximum", "T", kOut, 3, 2, 0, 0, {}},
        SearchCase{"MissingType", "V", kOut, 2, {}, 0, 2, {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// N nodes 0 -> 1 -> ... -> n - 1 over T edges.
DirGraph chain(int64_t n) {
    DirGraph g;
    const NameId node = g.intern("N");
    for (int64_t i = 0; i < n; ++i) g.add_node(node, I(i), S(std::to_string(i)));
    g.rebuild_type_indices();
    const NameId t = g.intern("T");
    for (NodeIndex i = 0; i + 1 < n; ++i) g.add_edge(i, i + 1, t);
    g.note_connection_type(t);
    return g;
}

std::vector<NodeIndex> nodes_of(const std::optional<RowPath>& path) {
    std::vector<NodeIndex> nodes;
    if (path) {
        for (const RowPathStep& step : path->steps) nodes.push_back(step.node);
    }
    return nodes;
}

// The search's memory by node slot outlives it on the thread: a search
// that runs while another is alive (as one started by a signal handler
// does), and one on a smaller graph after a larger one, each find their own
// walks, with walk levels too.
TEST(HopRangeSearchMemory, IsEachSearchsOwnAndLeavesNothingForTheNext) {
    const DirGraph long_chain = chain(1000);
    const DirGraph triangle = triangle_with_a_tail();
    EdgePattern edge;
    edge.connection_type = "T";
    edge.direction = kOut;
    for (size_t min : {1, 4}) {
        SCOPED_TRACE(min);
        edge.var_length = HopRange{min, 10, false};
        const std::vector<NodeIndex> round_the_cycle =
            min == 1 ? std::vector<NodeIndex>{0, 1, 2, 3}
                     : std::vector<NodeIndex>{0, 1, 2, 0, 1, 2, 3};
        {
            HopRangeSearch outer(long_chain, edge, {});
            outer.run(0);
            {
                HopRangeSearch inner(triangle, edge, {});
                inner.run(0);
                EXPECT_EQ(nodes_of(inner.path_to(0, 3)), round_the_cycle);
                inner.run(3);
            }
            std::vector<NodeIndex> along_the_chain(1000);
            std::iota(along_the_chain.begin(), along_the_chain.end(), NodeIndex{0});
            EXPECT_EQ(nodes_of(outer.path_to(0, 999)), along_the_chain);
            // The chain has no cycle to go round.
            EXPECT_EQ(outer.path_to(0, 2).has_value(), min == 1);
        }
        HopRangeSearch after(triangle, edge, {});
        after.run(0);
        EXPECT_EQ(nodes_of(after.path_to(0, 3)), round_the_cycle);
        EXPECT_FALSE(after.path_to(0, 500).has_value());
    }
}

}  // namespace
}  // namespace tw::cypher
