// Path search against plain reference searches over the store's lists, the
// connection types along a path, the enumeration of simple paths, and the
// lookup of path ends by type and id.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "error_of.h"
#include "graph/algorithms/node_info.h"
#include "graph/algorithms/path_ends.h"
#include "graph/algorithms/path_search.h"
#include "graph/store/type_lookup.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;
using test::B;
using test::error_of;
using test::F;
using test::I;
using test::kNaN;
using test::Null;
using test::S;
using test::U;

// ---- reference searches, written straight from the list walks ----

template <class Neighbours>
std::optional<Nodes> reference_bfs(const DirGraph& g, NodeIndex s, NodeIndex t,
                                   Neighbours&& neighbours) {
    // A node paired with itself is a path of one node and no hops.
    if (s == t) return Nodes{s};
    std::vector<bool> visited(g.node_slot_count(), false);
    std::vector<NodeIndex> predecessor(g.node_slot_count(), kNoIndex);
    std::vector<NodeIndex> queue{s};
    visited[s] = true;
    // The vector serves as a queue read through `head`, so nodes are expanded in the order they
    // were found.
    for (size_t head = 0; head < queue.size(); ++head) {
        std::optional<Nodes> found;
        neighbours(queue[head], [&](NodeIndex m) {
            // Once the target is found the other neighbours are ignored, so which of two equal
            // paths is returned depends on the order of the lists.
            if (found || visited[m]) return;
            visited[m] = true;
            predecessor[m] = queue[head];
            queue.push_back(m);
            if (m == t) {
                Nodes path;
                // Walks the predecessors back from t, inserting each at the front, and then adds
                // s.
                for (NodeIndex n = t; n != s; n = predecessor[n]) path.insert(path.begin(), n);
                path.insert(path.begin(), s);
                found = path;
            }
        });
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<Nodes> reference_undirected(const DirGraph& g, NodeIndex s, NodeIndex t) {
    return reference_bfs(g, s, t, [&](NodeIndex u, auto&& fn) { g.for_each_neighbour(u, fn); });
}

std::optional<Nodes> reference_directed(const DirGraph& g, NodeIndex s, NodeIndex t) {
    return reference_bfs(g, s, t, [&](NodeIndex u, auto&& fn) {
        // The directed search follows outgoing lists only, so it never crosses an edge backwards.
        for (EdgeIndex e = g.first_out(u); e != kNoIndex; e = g.next_out(e)) fn(g.edge_target(e));
    });
}

// Depth-first search for simple paths of at most `budget` more hops; `path` already holds `node`.
void reference_all_paths(const DirGraph& g, NodeIndex node, NodeIndex target, uint64_t budget,
                         Nodes& path, std::vector<Nodes>& out) {
    // Reaching the target ends the path here, so no recorded path passes through the target.
    if (node == target) {
        out.push_back(path);
        return;
    }
    if (budget == 0) return;
    Nodes neighbours;
    // The neighbours are gathered first, so the recursion runs outside the neighbour callback.
    g.for_each_neighbour(node, [&](NodeIndex m) { neighbours.push_back(m); });
    for (NodeIndex m : neighbours) {
        // Skips nodes already on the path, which keeps every path simple.
        if (std::find(path.begin(), path.end(), m) != path.end()) continue;
        path.push_back(m);
        reference_all_paths(g, m, target, budget - 1, path, out);
        path.pop_back();
    }
}

std::vector<Nodes> as_vectors(const PathList& paths) {
    std::vector<Nodes> out;
    for (size_t i = 0; i < paths.size(); ++i) out.emplace_back(paths[i].begin(), paths[i].end());
    return out;
}

// A multigraph with self-loops, parallel and opposite edges, vacant node
// and edge slots, and lists whose order differs from edge index order.
DirGraph random_graph(uint32_t seed, size_t nodes, size_t edges) {
    std::mt19937 rng(seed);
    DirGraph g;
    const NameId p = g.intern("P");
    const NameId types[] = {g.intern("A"), g.intern("B")};
    for (size_t i = 0; i < nodes; ++i) g.add_node(p, I(int64_t(i)), S("n" + std::to_string(i)));
    auto pick = [&](size_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<EdgeIndex> added;
    for (size_t i = 0; i < edges; ++i) {
        added.push_back(g.add_edge(pick(nodes), pick(nodes), types[pick(2)]));
    }
    // Removes about a fifth of the edges; the edges added further down then make the lists differ
    // from edge index order.
    for (size_t i = 0; i < edges / 5; ++i) g.remove_edge(added[pick(added.size())]);
    for (size_t i = 0; i < nodes / 10; ++i) g.remove_node(pick(nodes));
    for (size_t i = 0; i < edges / 5; ++i) {
        const NodeIndex a = pick(nodes), b = pick(nodes);
        if (g.is_live(a) && g.is_live(b)) g.add_edge(a, b, types[pick(2)]);
    }
    return g;
}

Nodes live_nodes(const DirGraph& g) {
    Nodes live;
    for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
        if (g.is_live(n)) live.push_back(n);
    }
    return live;
}

// Every ordered pair of live nodes, a node with itself included.
std::vector<NodePair> live_pairs(const DirGraph& g) {
    std::vector<NodePair> pairs;
    const Nodes live = live_nodes(g);
    for (NodeIndex s : live) {
        for (NodeIndex t : live) pairs.emplace_back(s, t);
    }
    return pairs;
}

class RandomGraphTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomGraphTest, SearchesMatchTheReference) {
    // Sparse enough to leave several components.
    const DirGraph g = random_graph(GetParam(), 60, 55);
    const std::vector<NodePair> pairs = live_pairs(g);
    for (const auto& [s, t] : pairs) {
        const auto expected = reference_undirected(g, s, t);
        const auto found = bfs_shortest_path(g, s, t);
        ASSERT_EQ(found.has_value(), expected.has_value()) << s << " -> " << t;
        if (found) {
            // The nodes must match exactly, so the search must break ties between equal paths as
            // the reference does.
            EXPECT_EQ(found->path, *expected) << s << " -> " << t;
            EXPECT_EQ(found->hops, expected->size() - 1);
        }
        const auto length = bfs_path_length(g, s, t);
        EXPECT_EQ(length,
                  expected ? std::optional<uint32_t>(uint32_t(expected->size() - 1)) : std::nullopt)
            << s << " -> " << t;
        EXPECT_EQ(nodes_are_connected(g, s, t), expected.has_value());

        const auto directed_expected = reference_directed(g, s, t);
        const auto directed = directed_shortest_path(g, s, t);
        ASSERT_EQ(directed.has_value(), directed_expected.has_value()) << s << " => " << t;
        if (directed) {
            EXPECT_EQ(directed->path, *directed_expected);
        }
    }
    // The batch must give the same lengths as one call per pair.
    const auto batch = batch_shortest_path_lengths(g, pairs);
    ASSERT_EQ(batch.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(batch[i], bfs_path_length(g, pairs[i].first, pairs[i].second)) << i;
    }
}

// The hop counts search from both ends; their levels grow widest around
// hubs and in dense graphs, where the two searches meet after several
// levels on each side. A third of the edges touch one of three hubs.
TEST_P(RandomGraphTest, HopCountsFromBothEndsMatchTheReferenceAtEveryDensity) {
    for (size_t edges : {20u, 70u, 160u, 600u}) {
        // Mixes the edge count into the seed, so each density gets its own hub edges.
        std::mt19937 rng(GetParam() * 7919 + edges);
        DirGraph g = random_graph(GetParam(), 90, edges);
        const NameId k = g.intern("A");
        const Nodes live_before = live_nodes(g);
        for (size_t i = 0; i < edges / 3; ++i) {
            // The hubs are the first three live nodes.
            const NodeIndex hub = live_before[rng() % 3];
            const NodeIndex other = live_before[rng() % live_before.size()];
            if (rng() % 2) {
                g.add_edge(hub, other, k);
            } else {
                g.add_edge(other, hub, k);
            }
        }
        std::vector<NodePair> pairs = live_pairs(g);
        for (const auto& [s, t] : pairs) {
            const auto expected = reference_undirected(g, s, t);
            const auto want =
                expected ? std::optional<uint32_t>(expected->size() - 1) : std::nullopt;
            ASSERT_EQ(bfs_path_length(g, s, t), want) << s << " -> " << t << ", " << edges;
            ASSERT_EQ(nodes_are_connected(g, s, t), expected.has_value());
        }
        const NodeIndex some_live = pairs[0].first;
        // Vacant slots and indices past the slots answer nothing, unlike
        // an index paired with itself.
        for (NodeIndex n = 0; n < g.node_slot_count() + 2; ++n) {
            // Each vacant slot and the two indices past the slots add three pairs: to a live node,
            // from it, and with itself.
            if (!g.is_live(n)) pairs.insert(pairs.end(), {{n, some_live}, {some_live, n}, {n, n}});
        }
        const auto batch = batch_shortest_path_lengths(g, pairs);
        ASSERT_EQ(batch.size(), pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [s, t] = pairs[i];
            const bool live_ends = g.is_live(s) && g.is_live(t);
            // A node paired with itself counts 0 hops even when vacant or past the slots; any
            // other pair needs two live ends.
            EXPECT_EQ(batch[i], s == t      ? std::optional<uint32_t>(0)
                                : live_ends ? bfs_path_length(g, s, t)
                                            : std::nullopt)
                << s << " -> " << t;
        }
    }
}

TEST_P(RandomGraphTest, AllPathsMatchTheRecursiveReference) {
    const DirGraph g = random_graph(GetParam(), 14, 24);
    const Nodes live = live_nodes(g);
    for (NodeIndex s : live) {
        for (NodeIndex t : live) {
            // A budget of 0 finds only the one-node path when s equals t.
            for (uint64_t budget : {0u, 1u, 3u, 6u}) {
                Nodes path{s};
                std::vector<Nodes> expected;
                reference_all_paths(g, s, t, budget, path, expected);
                EXPECT_EQ(as_vectors(find_all_paths(g, s, t, budget)), expected)
                    << s << " -> " << t << " within " << budget;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomGraphTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

// ---- small cases ----

class PathSearchTest : public ::testing::Test {
  protected:
    DirGraph g;
    NodeIndex add(Value title = S("t")) {
        // The id is the slot count before the add, so with no removals the ids run 0, 1, 2 in
        // order.
        return g.add_node(g.intern("P"), I(int64_t(g.node_slot_count())), std::move(title));
    }
    void link(NodeIndex a, NodeIndex b, std::string_view type = "K") {
        g.add_edge(a, b, g.intern(type));
    }
    std::vector<std::optional<std::string>> types_of(Nodes path) {
        return path_connection_types(g, path);
    }
};

TEST_F(PathSearchTest, ReverseEdgeIsFollowedOnlyWhenUndirected) {
    const NodeIndex a = add(), b = add();
    // The only edge runs from b to a.
    link(b, a, "R");
    EXPECT_EQ(bfs_shortest_path(g, a, b)->path, (Nodes{a, b}));
    EXPECT_FALSE(directed_shortest_path(g, a, b));
    EXPECT_EQ(directed_shortest_path(g, b, a)->path, (Nodes{b, a}));
    // The reverse edge is still reported as the type of the step from a to b.
    EXPECT_EQ(types_of({a, b}), (std::vector<std::optional<std::string>>{"R"}));
}

TEST_F(PathSearchTest, NewestEdgeDecidesBetweenEqualPaths) {
    const NodeIndex a = add(), b = add(), c = add(), d = add();
    link(a, b);
    link(a, c);
    link(b, d);
    link(c, d);
    // a to c was added after a to b, so both searches take the path through c.
    EXPECT_EQ(bfs_shortest_path(g, a, d)->path, (Nodes{a, c, d}));
    EXPECT_EQ(directed_shortest_path(g, a, d)->path, (Nodes{a, c, d}));
}

TEST_F(PathSearchTest, ConnectionTypesPreferEdgesAlongThePath) {
    const NodeIndex a = add(), b = add(), c = add();
    link(a, b, "X");
    link(a, b, "Y");
    link(c, b, "BACK");
    link(b, c, "FORTH");
    using Types = std::vector<std::optional<std::string>>;
    // Of the parallel edges a to b the newer, "Y", is chosen, and FORTH, which runs along the path
    // from b to c, wins over BACK.
    EXPECT_EQ(types_of({a, b, c}), (Types{"Y", "FORTH"}));
    // Going back, c to b takes BACK, which runs along the path, and b to a has only the edges a to
    // b, of which "Y" is the newer.
    EXPECT_EQ(types_of({c, b, a}), (Types{"BACK", "Y"}));
    // No edge joins a and c, so that step has no type.
    EXPECT_EQ(types_of({a, c}), (Types{std::nullopt}));
    // One node or none means no steps, so no types.
    EXPECT_EQ(types_of({a}), Types{});
    EXPECT_EQ(types_of({}), Types{});
}

TEST_F(PathSearchTest, SameNodeAndUnreachable) {
    const NodeIndex a = add(), b = add();
    // The self-loop changes nothing for a path from a to itself.
    link(a, a);
    EXPECT_EQ(bfs_shortest_path(g, a, a)->path, (Nodes{a}));
    EXPECT_EQ(bfs_path_length(g, a, a), 0u);
    EXPECT_EQ(as_vectors(find_all_paths(g, a, a, 0)), (std::vector<Nodes>{{a}}));
    EXPECT_FALSE(bfs_shortest_path(g, a, b));
    EXPECT_FALSE(bfs_path_length(g, b, a));
    EXPECT_FALSE(nodes_are_connected(g, a, b));
    EXPECT_TRUE(find_all_paths(g, a, b, 5).size() == 0);
    // 77 lies past the slots: paired with a it finds nothing, but paired with itself it counts 0
    // hops.
    const NodePair pairs[] = {{a, b}, {b, b}, {a, 77}, {77, 77}};
    EXPECT_EQ(batch_shortest_path_lengths(g, pairs),
              (std::vector<std::optional<uint32_t>>{std::nullopt, 0u, std::nullopt, 0u}));
}

TEST_F(PathSearchTest, IndicesBeyondTheSlotsOrVacantFindNothing) {
    const NodeIndex a = add(), b = add(), c = add();
    link(a, b);
    link(b, c);
    g.remove_node(b);
    // Removing b took both edges, so a and c are no longer connected.
    EXPECT_FALSE(bfs_shortest_path(g, a, c));
    EXPECT_FALSE(bfs_shortest_path(g, a, 1000));
    EXPECT_FALSE(directed_shortest_path(g, 1000, a));
    EXPECT_FALSE(bfs_path_length(g, b, a));
    EXPECT_EQ(find_all_paths(g, a, 1000, 4).size(), 0u);
    EXPECT_FALSE(node_info(g, b));
    EXPECT_FALSE(node_info(g, 1000));
}

TEST_F(PathSearchTest, NodeInfoTitleText) {
    const NodeIndex text = add(S("Ann")), number = add(I(7)), none = add(Null());
    EXPECT_EQ(node_info(g, text)->title, "Ann");
    // A title that is not a string shows its value type, as in "Int64(7)" and "Null".
    EXPECT_EQ(node_info(g, number)->title, "Int64(7)");
    EXPECT_EQ(node_info(g, none)->title, "Null");
    EXPECT_EQ(node_info(g, number)->node_type, "P");
    // add() gave the second node the id 1.
    EXPECT_TRUE(node_info(g, number)->id.eq(I(1)));
}

TEST_F(PathSearchTest, LongChainsNeedNoCallStack) {
    const size_t n = 300000;
    Nodes chain;
    for (size_t i = 0; i < n; ++i) chain.push_back(add());
    for (size_t i = 0; i + 1 < n; ++i) link(chain[i], chain[i + 1]);
    // Over the single directed chain there is exactly one path from end to end, holding all n
    // nodes.
    const PathList paths = find_all_paths(g, chain.front(), chain.back(), UINT64_MAX);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), n);
    // The path needs n-1 hops, so a budget of n-2 finds nothing.
    EXPECT_EQ(find_all_paths(g, chain.front(), chain.back(), n - 2).size(), 0u);
    // The hop count ignores edge direction, so it walks the chain backwards too.
    EXPECT_EQ(bfs_path_length(g, chain.back(), chain.front()), n - 1);
}

// The Ctrl-C check runs the interpreter's signal handlers, and a handler
// may start a search of its own on the same thread, here on a store with
// many more slots: each search keeps scratch of its own, so both answers
// stay those of a search left alone.
TEST(PathSearchNesting, SearchStartedFromTheCheckOfAnotherLeavesBothRight) {
    const DirGraph outer = random_graph(7, 300, 1200);
    DirGraph inner;
    const NameId p = inner.intern("P"), k = inner.intern("K");
    const size_t chain = 5000;
    for (size_t i = 0; i < chain; ++i) inner.add_node(p, I(int64_t(i)), S("c"));
    for (NodeIndex i = 0; i + 1 < chain; ++i) inner.add_edge(i, i + 1, k);
    const Nodes live = live_nodes(outer);
    const NodeIndex from = live.front(), to = live.back();
    // The answer of a search with no check installed, which the nested run must reproduce.
    const std::vector<Nodes> alone = as_vectors(find_all_paths(outer, from, to, 5));
    ASSERT_GT(alone.size(), 0u);

    struct NestedSearch {
        const DirGraph* graph;
        size_t calls = 0;
        size_t wrong = 0;
        int depth = 0;
        // The nested searches reach the check too; they start no more.
        static bool ask(void* self) {
            auto& nested = *static_cast<NestedSearch*>(self);
            // A search started from here reaches the check as well; the depth guard stops it from
            // starting another.
            if (nested.depth > 0) return false;
            ++nested.calls;
            ++nested.depth;
            // The last slot of the 5000-node chain is 4999, so the length from 0 must be 4999 and
            // there must be exactly one path back.
            const auto end = NodeIndex(nested.graph->node_slot_count() - 1);
            if (bfs_path_length(*nested.graph, 0, end) != end) ++nested.wrong;
            if (find_all_paths(*nested.graph, end, 0, UINT64_MAX).size() != 1) ++nested.wrong;
            --nested.depth;
            // Returning false never asks the outer search to stop.
            return false;
        }
    } nested{&inner};
    // Installs `ask` as the check for the rest of this test.
    const CancellationScope scope(&NestedSearch::ask, &nested);
    EXPECT_EQ(as_vectors(find_all_paths(outer, from, to, 5)), alone);
    // The outer search must have reached the check more than three times, so several nested
    // searches ran in the middle of it.
    EXPECT_GT(nested.calls, 3u);
    EXPECT_EQ(nested.wrong, 0u);
    // Hop counts ignore direction, so both orders of the ends give the same length.
    EXPECT_EQ(bfs_path_length(outer, from, to), bfs_path_length(outer, to, from));
}

// ---- finding the ends ----

class PathEndsTest : public ::testing::Test {
  protected:
    DirGraph g;
    NameId p = g.intern("P");
    NodeIndex add(Value id) { return g.add_node(p, std::move(id), S("t")); }
    // The flag set to true marks the id as findable; the Null tests below show that a Null id is
    // found only with it.
    static LookupId id(Value v) { return {std::move(v), true}; }
    // Returns the source end of the pair, or nothing when the lookup throws.
    std::optional<NodeIndex> find(Value v, IdRoute route) {
        try {
            return find_path_ends(g, {"P", id(v)}, {"P", id(v)}, route).first;
        } catch (const Error&) {
            return std::nullopt;
        }
    }
};

TEST_F(PathEndsTest, WholeFloatFindsIntegerIdsWithOrWithoutIdIndex) {
    const NodeIndex five = add(I(5)), seven = add(U(7));
    add(I(-3));
    for (bool indexed : {false, true}) {
        if (indexed) g.build_id_index(p);
        // 5.0 is whole, so it finds the Int64 id 5, and 7.0 finds the UniqueId 7.
        EXPECT_EQ(find(F(5.0), IdRoute::IdLookup), five) << indexed;
        EXPECT_EQ(find(F(7.0), IdRoute::IdLookup), seven) << indexed;
        EXPECT_EQ(find(I(7), IdRoute::IdLookup), seven) << indexed;
        EXPECT_EQ(find(F(-3.0), IdRoute::IdLookup), NodeIndex(2)) << indexed;
        // 5.5 is not whole and matches no integer id.
        EXPECT_FALSE(find(F(5.5), IdRoute::IdLookup)) << indexed;
        // The type scan converts no float.
        EXPECT_FALSE(find(F(5.0), IdRoute::TypeScan)) << indexed;
        EXPECT_EQ(find(I(7), IdRoute::TypeScan), seven) << indexed;
    }
}

TEST_F(PathEndsTest, IdLookupPrefersTheIdItselfAsTheIndexDoes) {
    add(I(4));
    const NodeIndex float_id = add(F(4.0));
    const NodeIndex uid = add(U(6));
    add(I(6));
    for (bool indexed : {false, true}) {
        if (indexed) g.build_id_index(p);
        // A Float64 id 4.0 is found before the Int64 4 it equals.
        EXPECT_EQ(find(F(4.0), IdRoute::IdLookup), float_id) << indexed;
        // Int64 6 is tried before UniqueId 6, whichever comes first in the list.
        EXPECT_EQ(find(F(6.0), IdRoute::IdLookup), NodeIndex(uid + 1)) << indexed;
    }
}

TEST_F(PathEndsTest, TypeScanAnswersAsTheTypeLookup) {
    // The ids include duplicates, equal values of different kinds, a string, a Null and a float,
    // so the scan and the lookup must agree on each.
    const Value ids[] = {I(1), U(1), I(2), U(3), S("1"), I(2), Null(), F(1.0)};
    for (const Value& v : ids) add(v);
    const TypeLookup lookup = TypeLookup::build(g, "P");
    for (const Value& v : ids) {
        EXPECT_EQ(TypeLookup::scan_for_id(g, "P", v), lookup.find_by_id(v));
        EXPECT_EQ(find(v, IdRoute::TypeScan), lookup.find_by_id(v));
    }
    EXPECT_EQ(TypeLookup::scan_for_id(g, "P", I(3)), lookup.find_by_id(I(3)));
    // A type with no nodes finds nothing.
    EXPECT_FALSE(TypeLookup::scan_for_id(g, "Q", I(1)));
}

TEST_F(PathEndsTest, TypeScanWithAnIdIndexAnswersAsTheScan) {
    const Value ids[] = {U(1), I(2), S("x"), F(1.5)};
    for (const Value& v : ids) add(v);
    const Value queries[] = {I(1), U(1), U(2), I(2), S("x"), F(1.5), F(1.0), I(9), S("y")};
    for (bool duplicated : {false, true}) {
        // A later node sharing an id: the index no longer tells which is highest.
        if (duplicated) add(I(2));
        // Rebuilding after `reindex` indexes the store as it now stands, duplicate included.
        g.reindex();  // drops the id indices
        g.build_id_index(p);
        const TypeLookup lookup = TypeLookup::build(g, "P");
        for (const Value& v : queries) {
            EXPECT_EQ(find(v, IdRoute::TypeScan), lookup.find_by_id(v)) << duplicated;
        }
    }
}

TEST_F(PathEndsTest, OnlyAFindableNullFindsANullId) {
    const NodeIndex null_id = add(Null());
    for (IdRoute route : {IdRoute::TypeScan, IdRoute::IdLookup}) {
        EXPECT_EQ(find_path_ends(g, {"P", id(Null())}, {"P", id(Null())}, route).first, null_id);
        // The same Null marked not findable is reported as a missing source.
        EXPECT_EQ(error_of([&] {
                      find_path_ends(g, {"P", {Null(), false}}, {"P", id(Null())}, route);
                  }),
                  "Source node with id Null not found in type 'P'");
    }
    const std::pair<LookupId, LookupId> pairs[] = {{id(Null()), {Null(), false}}};
    // The pair lookup's message has no "Source" or "Target" prefix.
    EXPECT_EQ(error_of([&] { find_pair_ends(g, "P", pairs); }),
              "Node with id Null not found in type 'P'");
}

// The ids of all the pairs are found together; each answers as its own
// lookup would: the id itself before its other forms, among nodes sharing
// an id the first in the type's list, without and with an id index.
TEST_F(PathEndsTest, PairEndsAnswerAsOneLookupPerId) {
    for (const Value& v : {U(1), I(1), U(1), F(2.0), I(2), S("2"), U(3), I(3), U(3), Null(),
                           F(kNaN), I(-4), B(true)}) {
        add(v);
    }
    const std::vector<Value> queries = {I(1),   U(1),   F(1.0),  I(2),   F(2.0), U(2),    S("2"),
                                        I(3),   U(3),   F(3.0),  Null(), I(-4),  F(-4.0), B(true),
                                        S("x"), F(2.5), F(kNaN), I(1),   U(3)};
    for (bool indexed : {false, true}) {
        if (indexed) g.build_id_index(p);
        std::vector<std::optional<NodeIndex>> found(queries.size());
        g.lookup_by_ids(p, queries, found);
        std::vector<std::pair<LookupId, LookupId>> pairs;
        for (size_t i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(found[i], g.lookup_by_id(p, queries[i])) << i << " " << indexed;
            // Each found query is paired with its mirror from the other end of the list.
            if (found[i]) pairs.emplace_back(id(queries[i]), id(queries[queries.size() - 1 - i]));
        }
        // Without an index the lookup builds none.
        EXPECT_EQ(g.built_id_index_count(), indexed ? 1u : 0u);
        // Drops pairs whose target id matches no node, so each remaining pair can be looked up on
        // its own.
        pairs.erase(
            std::remove_if(pairs.begin(), pairs.end(),
                           [&](const auto& pair) { return !g.lookup_by_id(p, pair.second.value); }),
            pairs.end());
        ASSERT_GT(pairs.size(), 10u);
        const std::vector<NodePair> ends = find_pair_ends(g, "P", pairs);
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(ends[i], find_path_ends(g, {"P", pairs[i].first}, {"P", pairs[i].second},
                                              IdRoute::IdLookup))
                << i << " " << indexed;
        }
        // Both appended pairs fail, and the message names "x" from the first of them, not 2.5.
        pairs.emplace_back(id(I(1)), id(S("x")));
        pairs.emplace_back(id(F(2.5)), id(I(1)));
        EXPECT_EQ(error_of([&] { find_pair_ends(g, "P", pairs); }),
                  "Node with id String(\"x\") not found in type 'P'");
    }
}

TEST_F(PathEndsTest, PairEndsStopAtTheCheckWhileScanningTheType) {
    // Three checks' worth of nodes, so scanning the type reaches the check at least once.
    for (int64_t i = 0; i < 3 * int64_t(kWorkUnitsPerCheck); ++i) add(U(uint32_t(i)));
    const std::pair<LookupId, LookupId> pairs[] = {{id(I(1)), id(I(-1))}};
    struct Stop {
        // The check always answers yes, so the first check reached throws `Cancelled`.
        static bool ask(void*) { return true; }
    };
    const CancellationScope scope(&Stop::ask, nullptr);
    EXPECT_THROW(find_pair_ends(g, "P", pairs), Cancelled);
}

TEST_F(PathEndsTest, Messages) {
    add(I(1));
    auto message = [&](NodeKey source, NodeKey target, IdRoute route) {
        return error_of([&] { find_path_ends(g, source, target, route); });
    };
    // With the type scan, an empty type on either end is refused outright.
    EXPECT_EQ(message({"", id(I(1))}, {"P", id(I(1))}, IdRoute::TypeScan),
              "Node type cannot be empty");
    EXPECT_EQ(message({"P", id(I(1))}, {"", id(I(1))}, IdRoute::TypeScan),
              "Node type cannot be empty");
    // The id lookup instead reports the node as missing from the type ''.
    EXPECT_EQ(message({"", id(I(1))}, {"P", id(I(1))}, IdRoute::IdLookup),
              "Source node with id Int64(1) not found in type ''");
    EXPECT_EQ(message({"P", id(S("x"))}, {"P", id(I(1))}, IdRoute::TypeScan),
              "Source node with id String(\"x\") not found in type 'P'");
    // A failing target names its own id and type.
    EXPECT_EQ(message({"P", id(I(1))}, {"Q", id(F(2.5))}, IdRoute::IdLookup),
              "Target node with id Float64(2.5) not found in type 'Q'");
}

}  // namespace
}  // namespace tw
