// Whole-graph measures: the flat adjacency, centralities, PageRank and
// communities, on stores with vacant slots and parallel edges.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "error_of.h"
#include "graph/algorithms/centrality.h"
#include "graph/algorithms/communities.h"
#include "graph/algorithms/csr_graph.h"
#include "graph/algorithms/pagerank.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

using test::error_of;

// Fixture with a fresh store for each test, whose nodes get ids counted up from 0 by `next_id_`,
// so each node has a distinct Int64 id and the title "n" plus that id.
class MeasureTest : public ::testing::Test {
  protected:
    // Takes the next id and then advances it, so the first node of a test gets id 0 and title
    // "n0".
    NodeIndex node() {
        const int64_t k = next_id_++;
        return g.add_node(g.intern("N"), Value::int64(k), Value::string("n" + std::to_string(k)));
    }
    // Every edge in these tests has the one connection type "E".
    EdgeIndex edge(NodeIndex s, NodeIndex t) { return g.add_edge(s, t, g.intern("E")); }
    // A seeded multigraph with self-loops, parallel edges and a few vacant
    // node and edge slots.
    void random_graph(uint32_t n, uint32_t m, uint32_t seed) {
        // A fixed seed gives the same graph on every run, which lets the tests compare exact
        // numbers.
        std::mt19937 rng(seed);
        std::vector<NodeIndex> nodes;
        for (uint32_t i = 0; i < n; ++i) nodes.push_back(node());
        // The two picks are independent, so an edge may join a node to itself, and repeated pairs
        // give parallel edges.
        for (uint32_t i = 0; i < m; ++i) edge(nodes[rng() % n], nodes[rng() % n]);
        // Leaves a vacant node slot a third of the way along; with 150 nodes that is nodes[50].
        g.remove_node(nodes[n / 3]);
        g.remove_edge(2);
    }

    DirGraph g;
    int64_t next_id_ = 0;
};

// Spreads a ranked list into a vector indexed by node slot; slots with no score keep -1, so vacant
// slots compare equal on both sides of a check.
std::vector<double> by_node(const ScoreList& scores, size_t bound) {
    std::vector<double> result(bound, -1.0);
    for (const NodeScore& s : scores) result[s.node] = s.score;
    return result;
}

TEST_F(MeasureTest, CsrRowsFollowEdgeIndexOrder) {
    const NodeIndex a = node(), b = node(), c = node();
    edge(b, a);
    edge(a, c);
    edge(a, a);
    edge(a, b);
    // Positions number only the live nodes, in slot order, so b's removal closes the gap.
    g.remove_node(b);  // c moves to position 1
    const NodePositions positions = number_nodes(g);
    ASSERT_EQ(positions.node_at, (std::vector<NodeIndex>{a, c}));
    // Row 0 holds the other end of each of a's live edges in edge index order: edge 1 (a to c)
    // gives 1, and the self-loop, edge 2, appears once as outgoing and once as incoming, giving 0
    // twice; the edges to b went with b.
    const CsrGraph both = build_csr(g, positions, EdgeRows::Both);
    EXPECT_EQ(std::vector<Position>(both.row(0).begin(), both.row(0).end()),
              (std::vector<Position>{1, 0, 0}));
    // Transposing the outgoing rows gives incoming rows, so c's row holds only a, at position 0,
    // from the edge a to c.
    const CsrGraph in = transpose(build_csr(g, positions, EdgeRows::Outgoing));
    EXPECT_EQ(std::vector<Position>(in.row(1).begin(), in.row(1).end()),
              (std::vector<Position>{0}));
}

// Reference closeness: one plain breadth-first search per node, against the
// edge directions.
TEST_F(MeasureTest, ClosenessMatchesOneSearchPerNode) {
    random_graph(150, 260, 7);
    const NodePositions positions = number_nodes(g);
    const uint32_t n = positions.size();
    // Incoming rows make the search walk edges backwards, so the distances are those from each
    // reached node to v.
    const CsrGraph towards = build_csr(g, positions, EdgeRows::Incoming);
    const auto scores = by_node(compute_closeness_centrality(g, true), g.node_bound());
    for (Position v = 0; v < n; ++v) {
        std::vector<int> distance(n, -1);
        std::deque<Position> queue{v};
        distance[v] = 0;
        double r = 0, s = 0;
        while (!queue.empty()) {
            const Position u = queue.front();
            queue.pop_front();
            // r counts the reached nodes, v included, and s sums their distances.
            ++r;
            s += distance[u];
            for (Position w : towards.row(u)) {
                if (distance[w] < 0) {
                    distance[w] = distance[u] + 1;
                    queue.push_back(w);
                }
            }
        }
        // Closeness (r-1)/s is scaled by the share (r-1)/(n-1) of the nodes reached, and a node
        // that reaches no other scores 0; for example, distances 0, 1, 2 give r=3, s=3 and
        // (2/3*2)/(n-1). EXPECT_EQ then demands this exact grouping of the operations.
        const double expected = r < 2 || s < 1 ? 0.0 : ((r - 1) / s * (r - 1)) / (n - 1);
        EXPECT_EQ(scores[positions.node_at[v]], expected) << v;
    }
}

// Reference betweenness with per-node predecessor lists; the totals must
// agree to the last bit, so ties rank the same.
TEST_F(MeasureTest, BetweennessMatchesPredecessorLists) {
    random_graph(120, 300, 11);
    const NodePositions positions = number_nodes(g);
    const uint32_t n = positions.size();
    const CsrGraph out = build_csr(g, positions, EdgeRows::Outgoing);
    std::vector<double> total(n, 0.0);
    // Only positions 0 to 39 serve as sources, because the call below with a sample of 40 is
    // expected to use exactly those.
    for (Position s = 0; s < 40; ++s) {
        std::vector<std::vector<Position>> pred(n);
        std::vector<double> sigma(n, 0.0), delta(n, 0.0);
        std::vector<int> distance(n, -1);
        std::vector<Position> stack;
        std::deque<Position> queue{s};
        sigma[s] = 1.0;
        distance[s] = 0;
        while (!queue.empty()) {
            const Position v = queue.front();
            queue.pop_front();
            stack.push_back(v);
            for (Position w : out.row(v)) {
                if (distance[w] < 0) {
                    distance[w] = distance[v] + 1;
                    queue.push_back(w);
                }
                // This runs for every edge, so a parallel edge adds sigma[v] a second time and
                // lists v twice as a predecessor.
                if (distance[w] == distance[v] + 1) {
                    // The operands are written in a fixed order so the floating sums round exactly
                    // as the routine's do.
                    sigma[w] = sigma[v] + sigma[w];
                    pred[w].push_back(v);
                }
            }
        }
        // Popping the stack visits nodes from the farthest back to the source, so each delta[w] is
        // complete before it flows to w's predecessors.
        while (!stack.empty()) {
            const Position w = stack.back();
            stack.pop_back();
            for (Position v : pred[w])
                delta[v] = (delta[w] + 1.0) * (sigma[v] / sigma[w]) + delta[v];
            // The source's own dependency is not part of its betweenness.
            if (w != s) total[w] = delta[w] + total[w];
        }
    }
    const auto scores = by_node(compute_betweenness_centrality(g, false, 40), g.node_bound());
    // Extrapolates the 40 sampled sources to all of them: one of the 120 nodes is removed, so
    // n=119 and the factor is 2.975.
    const double scale = double(n) / 40.0;
    for (Position v = 0; v < n; ++v) EXPECT_EQ(scores[positions.node_at[v]], total[v] * scale);
}

TEST_F(MeasureTest, BetweennessRefusesAnEmptySample) {
    node();
    EXPECT_EQ(error_of([&] { compute_betweenness_centrality(g, true, 0); }),
              "sample_size must be a positive integer");
}

TEST_F(MeasureTest, PageRankOfOneEdgeStopsAfterSeventeenIterations) {
    const NodeIndex a = node(), b = node();
    edge(a, b);
    // Arguments are the damping factor, an iteration cap and a tolerance; the two scores below add
    // up to 1.
    const PageRankResult result = compute_pagerank(g, 0.85, 100, 1e-6);
    EXPECT_EQ(result.iterations, 17u);
    ASSERT_EQ(result.scores.size(), 2u);
    // b receives a's rank through the edge, so it is ranked first.
    EXPECT_EQ(result.scores[0].node, b);
    EXPECT_NEAR(result.scores[0].score, 0.6491229, 1e-7);
    EXPECT_NEAR(result.scores[1].score, 0.3508771, 1e-7);
}

TEST_F(MeasureTest, PageRankSumsToOneOverVacantSlots) {
    random_graph(200, 500, 3);
    const PageRankResult result = compute_pagerank(g, 0.85, 100, 1e-10);
    double sum = 0.0;
    for (const NodeScore& s : result.scores) sum += s.score;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    // One score per live node; the removed node's slot gets none.
    EXPECT_EQ(result.scores.size(), g.node_count());
}

TEST_F(MeasureTest, DegreeCountsSelfLoopsTwiceAndSkipsVacantSlots) {
    const NodeIndex a = node(), b = node(), c = node();
    edge(a, a);
    edge(a, c);
    edge(b, c);
    g.remove_node(b);
    // a scores 2 for its self-loop plus 1 for a to c, giving 3; c scores 1, because b to c went
    // with b. The list is ranked highest first.
    const auto scores = compute_degree_centrality(g, false);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].node, a);
    EXPECT_EQ(scores[0].score, 3.0);
    EXPECT_EQ(scores[1].score, 1.0);
}

// The counting sort must rank exactly as the comparison sort of the scores:
// many ties, positions over vacant slots, both factors, and counts large
// enough to leave the buckets for the comparison.
TEST_F(MeasureTest, RankedCountsAgreeWithRankedScores) {
    random_graph(300, 50, 3);
    const NodePositions positions = number_nodes(g);
    std::mt19937 rng(11);
    // A spread of 1 makes every count 0, so all nodes tie.
    const uint64_t spreads[] = {1, 7, 300, 40000};
    for (const uint64_t spread : spreads) {
        std::vector<uint64_t> counts(positions.size());
        for (uint64_t& count : counts) count = rng() % spread;
        // The second factor is the normalising 1/(n-1); with 299 live nodes it is 1/298.
        for (const double factor : {1.0, 1.0 / double(positions.size() - 1)}) {
            std::vector<double> scores(counts.size());
            for (size_t p = 0; p < counts.size(); ++p) scores[p] = double(counts[p]) * factor;
            const ScoreList expected = ranked_scores(positions, scores);
            const ScoreList ranked = ranked_counts(positions.node_at, counts, factor);
            ASSERT_EQ(ranked.size(), expected.size());
            for (size_t i = 0; i < ranked.size(); ++i) {
                EXPECT_EQ(ranked[i].node, expected[i].node) << spread << " at " << i;
                EXPECT_EQ(ranked[i].score, expected[i].score) << spread << " at " << i;
            }
        }
    }
}

// Degrees are read off views of the lists kept between calls; each change
// to the connections must show in the next call.
TEST_F(MeasureTest, DegreeFollowsEdgeChanges) {
    random_graph(40, 120, 8);
    // Reference degrees: every live edge adds one to each end, so a self-loop adds 2 to its node;
    // vacant slots stay -1, as in `by_node`.
    auto edge_pass = [&] {
        std::vector<double> ends(g.node_slot_count(), 0.0);
        for (EdgeIndex e = 0; e < g.edge_slot_count(); ++e) {
            if (!g.is_live_edge(e)) continue;
            ends[g.edge_source(e)] += 1;
            ends[g.edge_target(e)] += 1;
        }
        std::vector<double> result(g.node_slot_count(), -1.0);
        for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
            if (g.is_live(n)) result[n] = ends[n];
        }
        return result;
    };
    EXPECT_EQ(by_node(compute_degree_centrality(g, false), g.node_slot_count()), edge_pass());
    // random_graph removed nodes[13], so nodes 7 and 9 are still live here.
    g.remove_edge(5);
    edge(7, 7);
    edge(7, 9);
    EXPECT_EQ(by_node(compute_degree_centrality(g, false), g.node_slot_count()), edge_pass());
    // Removing node 9 takes its edges, so its neighbours' counts must fall in the next call.
    g.remove_node(9);
    const NodeIndex fresh = node();
    edge(fresh, 7);
    EXPECT_EQ(by_node(compute_degree_centrality(g, false), g.node_slot_count()), edge_pass());
}

// The first count since the connections changed is one pass over them and
// builds no view of the lists; the next builds the views both ways, and the
// counts read off them are the same.
TEST_F(MeasureTest, DegreesAgreeBeforeAndAfterTheViewsAreBuilt) {
    random_graph(60, 200, 4);
    edge(5, 5);
    auto degrees = [&] { return by_node(compute_degree_centrality(g, true), g.node_slot_count()); };
    auto views = [&] {
        // Counts which of the two any-type adjacency views exist, from 0 to 2.
        return int(bool(g.adjacency_if_built(kAnyConnectionType, AdjacencyDirection::Outgoing))) +
               int(bool(g.adjacency_if_built(kAnyConnectionType, AdjacencyDirection::Incoming)));
    };
    for (int change = 0; change < 2; ++change) {
        const std::vector<double> counted = degrees();
        EXPECT_EQ(views(), 0) << change;
        EXPECT_EQ(degrees(), counted) << change;
        EXPECT_EQ(views(), 2) << change;
        EXPECT_EQ(degrees(), counted) << change;
        // Changing the connections makes the next round start again with no view built.
        edge(7, 7);
    }
}

TEST_F(MeasureTest, CommunitiesNumberByFirstAppearanceAcrossVacantSlots) {
    const NodeIndex a = node(), gap = node(), b = node(), c = node(), d = node();
    edge(c, d);
    edge(a, b);
    g.remove_node(gap);
    for (const CommunityResult& result :
         {compute_louvain_communities(g, std::nullopt, 1.0), compute_label_propagation(g, 100)}) {
        ASSERT_EQ(result.assignments.size(), 4u);
        EXPECT_EQ(result.num_communities, 2u);
        const std::vector<uint32_t> expected{0, 0, 1, 1};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(result.assignments[i].community, expected[i]);
            EXPECT_EQ(result.assignments[i].node, (std::vector<NodeIndex>{a, b, c, d})[i]);
        }
        // Two communities with one edge each and m=2 give 2*(1/2 - (2/4)^2) = 0.5.
        EXPECT_DOUBLE_EQ(result.modularity, 0.5);
    }
}

TEST_F(MeasureTest, NanWeightMovesNoNode) {
    const NodeIndex a = node(), b = node(), c = node();
    g.set_edge_property(edge(a, b), g.intern("w"), Value::float64(std::nan("")));
    edge(b, c);
    // The NaN on edge a to b is read as its weight, so no move can be scored and each node stays
    // in its own community.
    const CommunityResult result = compute_louvain_communities(g, std::string("w"), 1.0);
    EXPECT_EQ(result.num_communities, 3u);
    EXPECT_TRUE(std::isnan(result.modularity));
}

TEST_F(MeasureTest, EdgeWeightReadsNumbersOnly) {
    const NodeIndex a = node(), b = node();
    const NameId w = g.intern("w");
    std::vector<EdgeIndex> e;
    for (int i = 0; i < 5; ++i) e.push_back(edge(a, b));
    g.set_edge_property(e[0], w, Value::int64(3));
    g.set_edge_property(e[1], w, Value::float64(-0.5));
    g.set_edge_property(e[2], w, Value::string("9"));
    g.set_edge_property(e[3], w, Value::unique_id(4));
    const std::optional<std::string> name = "w";
    // Int64 and Float64 weights are read as numbers.
    EXPECT_EQ(edge_weight(g, e[0], name), 3.0);
    EXPECT_EQ(edge_weight(g, e[1], name), -0.5);
    // A string is not read as a number, even "9", so the weight falls back to 1.0.
    EXPECT_EQ(edge_weight(g, e[2], name), 1.0);
    // A unique id is read as its number.
    EXPECT_EQ(edge_weight(g, e[3], name), 4.0);
    // An edge without the property, no property name, and a name the edge lacks each give 1.0.
    EXPECT_EQ(edge_weight(g, e[4], name), 1.0);
    EXPECT_EQ(edge_weight(g, e[0], std::nullopt), 1.0);
    EXPECT_EQ(edge_weight(g, e[0], std::string("other")), 1.0);
}

}  // namespace
}  // namespace tw
