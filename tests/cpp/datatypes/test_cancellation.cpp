// A cancellation check installed on the thread stops long engine work; work
// run without one, or whose check never asks to stop, is untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/algorithms/centrality.h"
#include "graph/algorithms/communities.h"
#include "graph/algorithms/components.h"
#include "graph/algorithms/pagerank.h"
#include "graph/cypher/cypher_query.h"
#include "graph/query/chain_methods.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::I;
using test::S;

// Counts the checks asked and asks to stop from the `stop_at`-th one on.
struct CountingCheck {
    int asked = 0;
    int stop_at;

    static bool ask(void* context) {
        auto* self = static_cast<CountingCheck*>(context);
        return ++self->asked >= self->stop_at;
    }
};

// `n` nodes of type P on a ring with chords, each with k = its number mod 10
// and an index on k: enough work for many checks in every algorithm.
struct Ring {
    DirGraph graph;
    NameId type = graph.intern("P");
    NameId k = graph.intern("k");
    std::vector<NodeIndex> nodes;

    explicit Ring(int n) {
        for (int i = 0; i < n; ++i) {
            const NodeIndex node = graph.add_node(type, I(i), S("n" + std::to_string(i)));
            graph.set_node_property(node, k, I(i % 10));
            nodes.push_back(node);
        }
        const NameId link = graph.intern("L");
        for (int i = 0; i < n; ++i) {
            graph.add_edge(nodes[i], nodes[(i + 1) % n], link);
            graph.add_edge(nodes[i], nodes[(i * 7 + 3) % n], link);
        }
        graph.create_index(type, k);
    }

    // Live nodes whose k is `value`, by a scan and through the index.
    size_t scanned(int64_t value) const {
        size_t count = 0;
        for (NodeIndex n : nodes) {
            if (!graph.is_live(n)) continue;
            const Value* cell = graph.node_property(n, k);
            count += cell && cell->kind() == ValueKind::Int64 && cell->as_int64() == value;
        }
        return count;
    }
    size_t indexed(int64_t value) const {
        const auto* list = graph.lookup_by_index(type, k, I(value));
        return list ? list->size() : 0;
    }
};

cypher::CypherOutcome run(DirGraph& graph, const std::string& text,
                          const TextMap<Value>& params = {}) {
    GraphRecord record;
    record.inner = std::shared_ptr<DirGraph>(&graph, [](DirGraph*) {});
    cypher::PreparedQuery prepared = cypher::prepare_query(text);
    return cypher::run_query(record, prepared, params);
}

// The list 0, 1, ..., n - 1 as a list parameter's text.
Value numbers_list(int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(i);
    return S(text + "]");
}

TEST(Cancellation, ACheckThatNeverStopsChangesNothing) {
    Ring ring(3000);
    const ScoreList plain = compute_closeness_centrality(ring.graph, true);
    CountingCheck check{0, 1 << 30};
    const CancellationScope scope(&CountingCheck::ask, &check);
    const ScoreList checked = compute_closeness_centrality(ring.graph, true);
    ASSERT_EQ(plain.size(), checked.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].score, checked[i].score);
    EXPECT_GT(check.asked, 0);
}

TEST(Cancellation, StopsAlgorithmsAtTheFirstCheckThatSaysSo) {
    Ring ring(20000);
    CountingCheck check{0, 2};
    {
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(compute_closeness_centrality(ring.graph, true), Cancelled);
        EXPECT_EQ(check.asked, 2);
        check.asked = 0;
        EXPECT_THROW(compute_betweenness_centrality(ring.graph, true, std::nullopt), Cancelled);
        check.asked = 0;
        EXPECT_THROW(weakly_connected_components(ring.graph), Cancelled);
        check.asked = 0;
        EXPECT_THROW(compute_pagerank(ring.graph, 0.85, 1000, 0.0), Cancelled);
    }
    // The scope is gone: nothing asks any more.
    check.asked = 0;
    EXPECT_EQ(weakly_connected_components(ring.graph).size(), 1u);
    EXPECT_EQ(check.asked, 0);
}

TEST(Cancellation, StopsACypherRunWithoutTurningItIntoAnError) {
    Ring ring(20000);
    CountingCheck check{0, 2};
    const CancellationScope scope(&CountingCheck::ask, &check);
    EXPECT_THROW(run(ring.graph, "MATCH (a:P)-[:L]->(b:P)-[:L]->(c:P) RETURN a.k, c.k"), Cancelled);
    EXPECT_EQ(check.asked, 2);
}

// Matches that make no row for a long time, since every candidate they try
// is rejected, are stopped all the same; a stopped write has changed nothing.
// (An equality with the indexed k would look b up instead of trying every P.)
TEST(Cancellation, StopsMatchesThatRejectEveryCandidate) {
    Ring ring(3000);
    for (const char* text : {
             "MATCH (a:P), (b:P) WHERE b.k > 99 RETURN count(*) AS c",
             "MATCH (a:P), (b:P {name: 'none'}) RETURN a.k",
             "MATCH (a:P) MATCH p = shortestPath((s:P {name: 'none'})-[:L*]->(t:P)) "
             "RETURN count(*) AS c",
             "MATCH (a:P), (b:P {name: 'none'}) SET b.k = 42",
         }) {
        CountingCheck check{0, 2};
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(run(ring.graph, text), Cancelled) << text;
    }
    EXPECT_EQ(ring.scanned(42), 0u);
}

TEST(Cancellation, AStoppedWriteLeavesIndexesAgreeingWithTheNodes) {
    Ring ring(20000);
    CountingCheck check{0, 3};
    {
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(run(ring.graph, "MATCH (n:P) SET n.k = 42"), Cancelled);
    }
    const size_t changed = ring.scanned(42);
    EXPECT_LT(changed, ring.nodes.size());  // stopped part-way
    EXPECT_EQ(ring.indexed(42), changed);
    for (int value = 0; value < 10; ++value) EXPECT_EQ(ring.indexed(value), ring.scanned(value));
    EXPECT_EQ(ring.graph.node_count(), ring.nodes.size());
    // The store takes the next statement as usual.
    run(ring.graph, "MATCH (n:P) SET n.k = 42");
    EXPECT_EQ(ring.indexed(42), ring.nodes.size());
}

// Stops at every check from the `stop_at`-th one on, a DETACH DELETE at
// each point of its run in turn (the match, the removals of edges, those of
// nodes): the store keeps what was removed, its indexes and the selection
// the delete ran through agree on what is left, and a second run removes
// exactly that.
TEST(Cancellation, AStoppedDeleteLeavesTheStoreAndItsIndexesAgreeing) {
    bool stopped_among_edges = false;
    bool stopped_among_nodes = false;
    for (int stop_at = 1;; ++stop_at) {
        Ring ring(20000);
        ring.graph.build_id_index(ring.type);
        // The only record on the store: the delete writes to it in place.
        GraphRecord selected = [&] {
            GraphRecord record;
            record.inner = std::shared_ptr<DirGraph>(&ring.graph, [](DirGraph*) {});
            return type_filter_step(record, "P", std::nullopt, std::nullopt);
        }();
        CountingCheck check{0, stop_at};
        try {
            const CancellationScope scope(&CountingCheck::ask, &check);
            cypher::PreparedQuery prepared = cypher::prepare_query("MATCH (n:P) DETACH DELETE n");
            cypher::run_query(selected, prepared, {});
        } catch (const Cancelled&) {
            const size_t nodes = ring.graph.node_count();
            const size_t edges = ring.graph.edge_count();
            stopped_among_edges |= nodes == ring.nodes.size() && edges < 2 * ring.nodes.size();
            stopped_among_nodes |= nodes < ring.nodes.size() && nodes > 0;
            EXPECT_EQ(selected.selection->current_level().node_count(), nodes);
            size_t live = 0;
            for (size_t i = 0; i < ring.nodes.size(); ++i) {
                const NodeIndex n = ring.nodes[i];
                const auto found = ring.graph.lookup_by_id(ring.type, I(int64_t(i)));
                if (ring.graph.is_live(n)) {
                    ++live;
                    EXPECT_EQ(found, n);
                } else {
                    EXPECT_FALSE(found.has_value());
                }
            }
            EXPECT_EQ(live, nodes);
            for (EdgeIndex e = 0; e < ring.graph.edge_slot_count(); ++e) {
                if (!ring.graph.is_live_edge(e)) continue;
                EXPECT_TRUE(ring.graph.is_live(ring.graph.edge_source(e)));
                EXPECT_TRUE(ring.graph.is_live(ring.graph.edge_target(e)));
            }
            for (int value = 0; value < 10; ++value) {
                EXPECT_EQ(ring.indexed(value), ring.scanned(value)) << stop_at;
            }
            const auto rest = run(ring.graph, "MATCH (n:P) DETACH DELETE n");
            EXPECT_EQ(rest.stats->nodes_deleted, nodes);
            EXPECT_EQ(rest.stats->relationships_deleted, edges);
            continue;
        }
        EXPECT_EQ(ring.graph.node_count(), 0u);  // ran to its end
        break;
    }
    EXPECT_TRUE(stopped_among_edges);
    EXPECT_TRUE(stopped_among_nodes);
}

TEST(Cancellation, DisablingLastsUntilTheInnermostScopeEnds) {
    CountingCheck outer{0, 1};
    const CancellationScope outer_scope(&CountingCheck::ask, &outer);
    {
        CountingCheck inner{0, 1};
        const CancellationScope inner_scope(&CountingCheck::ask, &inner);
        disable_cancellation_in_scope();
        EXPECT_NO_THROW(check_cancellation_now());
        {
            const CancellationScope nested(&CountingCheck::ask, &inner);
            EXPECT_THROW(check_cancellation_now(), Cancelled);
        }
        EXPECT_NO_THROW(check_cancellation_now());
        EXPECT_EQ(inner.asked, 1);
    }
    EXPECT_THROW(check_cancellation_now(), Cancelled);
    EXPECT_EQ(outer.asked, 1);
}

// A check that asks to stop once the write is seen done: nothing asks it
// from there on, so the reading after the write (seconds of it, it could
// be) goes to its end and the run returns its result.
struct StopOnceDone {
    std::function<bool()> done;
    int asked_when_done = 0;

    static bool ask(void* context) {
        auto* self = static_cast<StopOnceDone*>(context);
        if (!self->done()) return false;
        ++self->asked_when_done;
        return true;
    }
};

TEST(Cancellation, AWriteWhoseLastStepIsDoneRunsToItsEnd) {
    const std::string tail =
        " WITH count(*) AS done MATCH (a:Q), (b:Q) WHERE a.v + b.v < 0 RETURN count(*) AS c";
    struct Case {
        std::string write;
        std::function<bool(const Ring&)> done;
    };
    const std::vector<Case> cases = {
        {"MATCH (n:P) DETACH DELETE n", [](const Ring& r) { return r.graph.node_count() == 300; }},
        {"MATCH ()-[e:L]->() DELETE e", [](const Ring& r) { return r.graph.edge_count() == 0; }},
        {"MATCH (n:P) SET n.k = 42", [](const Ring& r) { return r.scanned(42) == r.nodes.size(); }},
    };
    for (const Case& c : cases) {
        Ring ring(20000);
        const NameId q = ring.graph.intern("Q");
        for (int i = 0; i < 300; ++i) {
            const NodeIndex n = ring.graph.add_node(q, I(i), S("q"));
            ring.graph.set_node_property(n, ring.graph.intern("v"), I(i));
        }
        StopOnceDone check{[&] { return c.done(ring); }};
        const CancellationScope scope(&StopOnceDone::ask, &check);
        const auto outcome = run(ring.graph, c.write + tail);
        ASSERT_EQ(outcome.result.row_count(), 1u) << c.write;
        EXPECT_EQ(outcome.result.at(0, 0).as_int64(), 0) << c.write;
        EXPECT_EQ(check.asked_when_done, 0) << c.write;
        EXPECT_TRUE(c.done(ring)) << c.write;
    }
}

// Work that grows with the square of a list and makes a handful of rows:
// only the loops over the list's items can count it.
TEST(Cancellation, StopsTheEvaluatorsLoopsOverListItems) {
    DirGraph graph;
    const TextMap<Value> params{{"l", numbers_list(400)}};
    for (const char* text : {
             "RETURN size([x IN $l | size([y IN $l WHERE y < 0])]) AS n",
             "UNWIND $l AS x RETURN count($l[x]) AS n",
             "UNWIND $l AS x WITH collect(x) AS c RETURN size([y IN $l WHERE size(c) < 0]) AS n",
         }) {
        CountingCheck check{0, 2};
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(run(graph, text, params), Cancelled) << text;
    }
}

// MERGE without an index tries the type's nodes one by one for every row,
// and an edge MERGE the edges between its ends; a stop there leaves what
// the rows before it made, as a failure would.
TEST(Cancellation, StopsMergeWhileItTriesCandidates) {
    Ring ring(2000);
    {
        CountingCheck check{0, 2};
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(run(ring.graph, "UNWIND $l AS x MERGE (n:P {name: 'new' + toString(x)})",
                         {{"l", numbers_list(400)}}),
                     Cancelled);
    }
    const size_t made = ring.graph.node_count() - ring.nodes.size();
    EXPECT_LT(made, 400u);
    EXPECT_EQ(ring.graph.nodes_of_type(ring.type).size(), ring.graph.node_count());
    const cypher::CypherOutcome kept =
        run(ring.graph, "MATCH (n:P) WHERE n.name STARTS WITH 'new' RETURN count(n) AS c");
    EXPECT_EQ(kept.result.at(0, 0).as_int64(), static_cast<int64_t>(made));

    // Two ends joined by many edges of another type than the one merged.
    DirGraph pair;
    pair.intern("M");
    const NameId type = pair.intern("P");
    const NodeIndex a = pair.add_node(type, I(0), S("a"));
    const NodeIndex b = pair.add_node(type, I(1), S("b"));
    for (int i = 0; i < 20000; ++i) pair.add_edge(a, b, pair.intern("L"));
    {
        CountingCheck check{0, 2};
        const CancellationScope scope(&CountingCheck::ask, &check);
        EXPECT_THROW(run(pair, "MATCH (a:P {name: 'a'}), (b:P {name: 'b'}) MERGE (a)-[:M]->(b)"),
                     Cancelled);
    }
    EXPECT_EQ(pair.edge_count(), 20000u);
}

// Work that walks the edges asks at least once for every few thousand of
// them, wherever in the call it walks them: in one pass of label
// propagation, one PageRank iteration, one betweenness search, the strong
// components' searches and the builds before and after each.
TEST(Cancellation, AlgorithmsAskAsOftenAsTheyWalkEdges) {
    Ring ring(20000);
    const uint64_t edges = ring.graph.edge_count();
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"label propagation", [&] { compute_label_propagation(ring.graph, 1); }},
        {"strong components", [&] { strongly_connected_components(ring.graph); }},
        {"pagerank", [&] { compute_pagerank(ring.graph, 0.85, 1, 0.0); }},
        {"betweenness", [&] { compute_betweenness_centrality(ring.graph, true, 1); }},
    };
    for (const auto& [name, call] : calls) {
        CountingCheck check{0, 1 << 30};
        const CancellationScope scope(&CountingCheck::ask, &check);
        call();
        EXPECT_GE(uint64_t(check.asked) * kWorkUnitsPerCheck, 2 * edges) << name;
    }
}

// A write to a store that another graph object still shares copies the
// store first; the copy asks for Ctrl-C as it goes, at least once per large
// column, and a stop anywhere in it leaves both objects sharing the store as
// it was.
TEST(Cancellation, StopsTheCopyOfASharedStoreBeforeTheWrite) {
    Ring ring(20000);
    constexpr int kColumns = 6;
    for (int c = 0; c < kColumns; ++c) {
        const NameId column = ring.graph.intern("c" + std::to_string(c));
        for (NodeIndex n : ring.nodes) ring.graph.set_node_property(n, column, I(c));
    }
    GraphRecord owner;
    owner.inner = std::shared_ptr<DirGraph>(&ring.graph, [](DirGraph*) {});

    CountingCheck counted{0, 1 << 30};
    {
        GraphRecord other = owner.copy_record();
        const CancellationScope scope(&CountingCheck::ask, &counted);
        other.store_for_write();
        EXPECT_NE(other.inner.get(), owner.inner.get());
    }
    // The ids, the titles and each property column ask on their own.
    EXPECT_GE(counted.asked, kColumns + 3);

    for (int stop_at = 1; stop_at <= counted.asked; ++stop_at) {
        GraphRecord other = owner.copy_record();
        CountingCheck check{0, stop_at};
        {
            const CancellationScope scope(&CountingCheck::ask, &check);
            cypher::PreparedQuery prepared = cypher::prepare_query("MATCH (n:P) SET n.k = 42");
            EXPECT_THROW(cypher::run_query(other, prepared, {}), Cancelled) << stop_at;
        }
        EXPECT_EQ(other.inner.get(), owner.inner.get()) << stop_at;
    }
    EXPECT_EQ(ring.scanned(42), 0u);
    for (int value = 0; value < 10; ++value) EXPECT_EQ(ring.indexed(value), ring.scanned(value));
}

}  // namespace
}  // namespace tw
