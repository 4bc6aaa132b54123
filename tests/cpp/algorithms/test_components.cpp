// Weak and strong components against plain reference routines, and the
// degrees of selected nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "graph/algorithms/components.h"
#include "graph/algorithms/degrees.h"
#include "graph/algorithms/node_info.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;
using Components = std::vector<Nodes>;

// Copies each component into a plain vector so EXPECT_EQ can compare whole lists.
Components as_vectors(const ComponentList& list) {
    Components out;
    for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i].begin(), list[i].end());
    return out;
}

// Kosaraju's two passes written recursively over the store's lists, in
// list order: the order the routine under test must reproduce.
Components reference_strong(const DirGraph& g) {
    std::vector<bool> seen(g.node_slot_count(), false);
    Nodes finished;
    // The first pass walks incoming lists and records each node once all its predecessors are
    // done.
    std::function<void(NodeIndex)> backward = [&](NodeIndex u) {
        seen[u] = true;
        for (EdgeIndex e = g.first_in(u); e != kNoIndex; e = g.next_in(e)) {
            if (!seen[g.edge_source(e)]) backward(g.edge_source(e));
        }
        finished.push_back(u);
    };
    // Starts are taken in slot order, and vacant slots are skipped.
    for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
        if (g.is_live(n) && !seen[n]) backward(n);
    }
    std::fill(seen.begin(), seen.end(), false);
    Components out;
    std::function<void(NodeIndex)> forward = [&](NodeIndex u) {
        seen[u] = true;
        out.back().push_back(u);
        for (EdgeIndex e = g.first_out(u); e != kNoIndex; e = g.next_out(e)) {
            if (!seen[g.edge_target(e)]) forward(g.edge_target(e));
        }
    };
    // The second pass follows outgoing lists in reverse finishing order; each new start opens a
    // component, filled in visit order.
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (seen[*it]) continue;
        out.emplace_back();
        forward(*it);
    }
    return out;
}

// Each component's nodes as reached by an undirected search, sorted.
Components reference_weak(const DirGraph& g) {
    // Components come out in order of their lowest node, because the slots are tried in ascending
    // order.
    std::vector<bool> seen(g.node_slot_count(), false);
    Components out;
    for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
        if (!g.is_live(n) || seen[n]) continue;
        Nodes component{n};
        seen[n] = true;
        // The vector doubles as the search queue, so it grows while it is walked.
        for (size_t i = 0; i < component.size(); ++i) {
            g.for_each_neighbour(component[i], [&](NodeIndex m) {
                if (!seen[m]) {
                    seen[m] = true;
                    component.push_back(m);
                }
            });
        }
        std::sort(component.begin(), component.end());
        out.push_back(component);
    }
    return out;
}

DirGraph random_graph(uint32_t seed, size_t nodes, size_t edges) {
    std::mt19937 rng(seed);
    DirGraph g;
    const NameId p = g.intern("P"), k = g.intern("K");
    // Nodes get ids 0 to nodes-1 and all have the same title "t".
    for (size_t i = 0; i < nodes; ++i) g.add_node(p, test::I(int64_t(i)), test::S("t"));
    for (size_t i = 0; i < edges; ++i) {
        g.add_edge(uint32_t(rng() % nodes), uint32_t(rng() % nodes), k);
    }
    // Removes nodes at randomly picked slots, which leaves vacant slots between live ones.
    for (size_t i = 0; i < nodes / 10; ++i) g.remove_node(uint32_t(rng() % nodes));
    return g;
}

class RandomComponentsTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomComponentsTest, StrongMatchesTheReferenceExactly) {
    // With no edges every live node is a component of its own.
    for (size_t edges : {0, 40, 90, 200}) {
        const DirGraph g = random_graph(GetParam(), 70, edges);
        // Compares component order and node order too, not only the node sets.
        EXPECT_EQ(as_vectors(strongly_connected_components(g)), reference_strong(g)) << edges;
    }
}

TEST_P(RandomComponentsTest, WeakAreTheUndirectedComponentsLargestFirst) {
    for (size_t edges : {0, 30, 60, 200}) {
        const DirGraph g = random_graph(GetParam(), 70, edges);
        const Components found = as_vectors(weakly_connected_components(g));
        for (size_t i = 1; i < found.size(); ++i) {
            EXPECT_GE(found[i - 1].size(), found[i].size());
            // Equal sizes by lowest node index.
            if (found[i - 1].size() == found[i].size()) {
                EXPECT_LT(found[i - 1][0], found[i][0]);
            }
        }
        // Sorting both lists compares the node sets alone, whatever their order.
        Components sorted_found = found, expected = reference_weak(g);
        std::sort(sorted_found.begin(), sorted_found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_found, expected) << edges;
    }
}

// The exact order: largest first, equal sizes by their lowest node, each
// component ascending. Edges run both ways between low and high indices and
// a few hubs join many small groups, so sets are merged from either side.
TEST_P(RandomComponentsTest, WeakInTheirExactOrder) {
    for (size_t edges : {0, 30, 60, 120, 600}) {
        DirGraph g = random_graph(GetParam(), 150, edges);
        std::mt19937 rng(GetParam() + edges);
        const NameId k = g.intern("K");
        for (size_t i = 0; i < edges / 10; ++i) {
            // Hubs are drawn from slots 140 to 149, so many edges meet a few nodes.
            const NodeIndex hub = NodeIndex(140 + rng() % 10), other = NodeIndex(rng() % 150);
            // Skips picks that land on slots removed by random_graph.
            if (!g.is_live(hub) || !g.is_live(other)) continue;
            rng() % 2 ? g.add_edge(hub, other, k) : g.add_edge(other, hub, k);
        }
        Components expected = reference_weak(g);
        // The stable sort keeps equal sizes in reference_weak's order of lowest node, which is the
        // order the routine must give.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Nodes& a, const Nodes& b) { return a.size() > b.size(); });
        // Once over the edge slots, then over the outgoing view, built
        // by the second call.
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(as_vectors(weakly_connected_components(g)), expected) << edges << call;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomComponentsTest, ::testing::Values(1u, 2u, 3u, 4u));

// An empty store gives no components of either kind.
TEST(ComponentsTest, EmptyStore) {
    DirGraph g;
    EXPECT_EQ(weakly_connected_components(g).size(), 0u);
    EXPECT_EQ(strongly_connected_components(g).size(), 0u);
}

TEST(ComponentsTest, DeepChainsNeedNoCallStack) {
    DirGraph g;
    const NameId p = g.intern("P"), k = g.intern("K");
    // A recursive walk like reference_strong would nest about half a million calls along this
    // chain.
    const size_t n = 500000;
    for (size_t i = 0; i < n; ++i) g.add_node(p, test::I(int64_t(i)), test::S("t"));
    // Both directions along the chain: one strong component, walked to the end.
    for (NodeIndex i = 0; i + 1 < n; ++i) {
        g.add_edge(i, i + 1, k);
        g.add_edge(i + 1, i, k);
    }
    const ComponentList strong = strongly_connected_components(g);
    ASSERT_EQ(strong.size(), 1u);
    EXPECT_EQ(strong[0].size(), n);
    EXPECT_EQ(weakly_connected_components(g)[0].size(), n);
}

TEST(ComponentsTest, WeakCountsNodesAddedAfterTheLastEdgeChange) {
    DirGraph g;
    const NameId p = g.intern("P"), k = g.intern("K");
    for (int i = 0; i < 3; ++i) g.add_node(p, test::I(i), test::S("t"));
    g.add_edge(2, 0, k);
    // Edge 2 to 0 joins those two nodes; node 1 stands alone.
    EXPECT_EQ(as_vectors(weakly_connected_components(g)), (Components{{0, 2}, {1}}));
    g.add_node(p, test::I(3), test::S("t"));
    g.add_node(p, test::I(4), test::S("t"));
    g.remove_node(1);
    // Nodes 3 and 4 were added after the last edge change and appear as singletons, and the
    // removed node 1 is gone.
    EXPECT_EQ(as_vectors(weakly_connected_components(g)), (Components{{0, 2}, {3}, {4}}));
    g.add_edge(4, 3, k);
    g.add_edge(3, 0, k);
    // The edges 4 to 3 and 3 to 0 join all four live nodes, listed in ascending order.
    EXPECT_EQ(as_vectors(weakly_connected_components(g)), (Components{{0, 2, 3, 4}}));
}

TEST(DegreesTest, EveryConnectionOfEachSelectedNode) {
    DirGraph g;
    const NameId p = g.intern("P"), k = g.intern("K");
    Nodes n;
    for (int i = 0; i < 20; ++i) {
        n.push_back(
            g.add_node(p, test::I(i), i == 3 ? test::I(7) : test::S("n" + std::to_string(i))));
    }
    g.add_edge(n[0], n[0], k);
    g.add_edge(n[0], n[1], k);
    g.add_edge(n[2], n[0], k);
    g.add_edge(n[2], n[0], k);
    g.add_edge(n[3], n[4], k);
    g.remove_node(n[5]);
    using Entries = std::vector<std::pair<std::string, uint64_t>>;
    auto degrees_of = [&](const Nodes& selected) {
        CurrentSelection selection;
        // Selects the given nodes with no filter at the current level.
        selection.current_level().add_selection(std::nullopt, selected);
        Entries out;
        for (const DegreeEntry& e : selection_degrees(g, selection))
            out.emplace_back(title_text(g, e.node), e.degree);
        return out;
    };
    // One node of twenty walks its lists; a larger selection counts every
    // node off the views of the outgoing and incoming lists.
    EXPECT_EQ(degrees_of({n[0]}), (Entries{{"n0", 5}}));
    // n0 counts 5: 2 for its self-loop, 1 for the edge to n1 and 2 for the parallel edges from n2.
    EXPECT_EQ(degrees_of({n[2]}), (Entries{{"n2", 2}}));
    const Entries expected = {{"n0", 5}, {"n1", 1}, {"Int64(7)", 1}, {"n0", 5}};
    // The removed n5 and the slot 900, past all slots, are dropped; the repeated n0 appears twice,
    // in selection order.
    EXPECT_EQ(degrees_of({n[0], n[1], n[5], n[3], n[0], 900}), expected);
    Nodes all = n;
    const Entries every = degrees_of(all);
    // Nineteen entries: the twenty nodes minus the removed n5.
    ASSERT_EQ(every.size(), 19u);
    EXPECT_EQ(every[0], (std::pair<std::string, uint64_t>{"n0", 5}));
    EXPECT_EQ(every[2], (std::pair<std::string, uint64_t>{"n2", 2}));
    EXPECT_EQ(every[4], (std::pair<std::string, uint64_t>{"n4", 1}));
    // An empty selection gives no entries.
    EXPECT_TRUE(degrees_of({}).empty());
}

}  // namespace
}  // namespace tw
