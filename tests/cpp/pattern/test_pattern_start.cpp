// Where a pattern's walk starts, and that a walk started at a later node
// hands out what the walk from the first node does, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "graph/pattern/pattern_matcher.h"
#include "graph/pattern/pattern_parser.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::I;
using test::S;

// Every binding of every match, written out: node, edge with its step and
// stored ends, path with each step.
std::vector<std::string> written_matches(PatternMatcher& matcher, size_t stop_after = SIZE_MAX) {
    std::vector<std::string> out;
    matcher.run([&](const PatternMatch& match) {
        std::string text;
        for (size_t v = 0; v < match.variables.size(); ++v) {
            const MatchBinding& b = match.bindings[v];
            text += match.variables[v] + "=";
            switch (b.kind) {
                case BindingKind::Node:
                    text += std::to_string(b.node);
                    break;
                case BindingKind::Edge:
                    text += "e" + std::to_string(b.edge.edge) + ":" +
                            std::to_string(b.edge.connection_type) + " " +
                            std::to_string(b.edge.step_source) + ">" +
                            std::to_string(b.edge.step_target) + " stored " +
                            std::to_string(b.edge.stored_source) + ">" +
                            std::to_string(b.edge.stored_target);
                    break;
                case BindingKind::Path:
                    text += std::to_string(b.path.source);
                    for (const PathStep& step : b.path.steps) {
                        text += " -" + std::to_string(step.connection_type) + "-> " +
                                std::to_string(step.node);
                    }
                    text += " to " + std::to_string(b.path.target);
                    break;
            }
            text += "; ";
        }
        out.push_back(std::move(text));
        return out.size() < stop_after;
    });
    return out;
}

// 40 nodes, 20 of type P and 20 of type Q in mixed slots, and 130 edges of
// types R and S between random ends, parallel edges and self-loops among
// them. With `reused`, some edges are removed and others take their slots,
// so that the lists no longer run in edge index order.
DirGraph random_graph(unsigned seed, bool reused) {
    std::mt19937 rng(seed);
    DirGraph g;
    std::vector<NodeIndex> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(g.add_node(g.intern(rng() % 2 ? "P" : "Q"), I(i), S("n")));
    }
    const auto pick = [&] { return nodes[rng() % nodes.size()]; };
    std::vector<EdgeIndex> edges;
    for (int i = 0; i < 130; ++i) {
        const NameId type = g.intern(rng() % 3 ? "R" : "S");
        const NodeIndex from = pick();
        const NodeIndex to = rng() % 10 == 0 ? from : pick();
        edges.push_back(g.add_edge(from, to, type));
        if (rng() % 8 == 0) edges.push_back(g.add_edge(from, to, type));  // parallel
        g.note_connection_type(type);
    }
    if (reused) {
        for (int i = 0; i < 30; ++i) g.remove_edge(edges[rng() % edges.size()]);
        for (int i = 0; i < 30; ++i) g.add_edge(pick(), pick(), g.intern("R"));
    }
    return g;
}

// A pattern of one to three hops over the graph above: node variables from
// a, b and c (repeats allowed), edges of any direction, some of them named,
// some of variable length.
std::string random_pattern(std::mt19937& rng) {
    const char* kNames[] = {"a", "b", "c"};
    const char* kRanges[] = {"*1..2", "*2", "*0..2", "*1..3", "*2..3"};
    const size_t hops = 1 + rng() % 3;
    const auto node = [&] {
        std::string text = "(";
        if (rng() % 10 < 8) text += kNames[rng() % 3];
        if (rng() % 10 < 3) text += rng() % 2 ? ":P" : ":Q";
        return text + ")";
    };
    std::string text = node();
    for (size_t h = 0; h < hops; ++h) {
        std::string inside;
        if (rng() % 10 < 3) inside += "r" + std::to_string(h);
        if (rng() % 10 < 6) inside += rng() % 3 ? ":R" : ":S";
        if (rng() % 10 < 4) inside += kRanges[rng() % 5];
        switch (rng() % 3) {
            case 0:
                text += "-[" + inside + "]->";
                break;
            case 1:
                text += "<-[" + inside + "]-";
                break;
            default:
                text += "-[" + inside + "]-";
                break;
        }
        text += node();
    }
    return text;
}

// The first position that names `variable`, if any.
std::optional<size_t> first_position(const Pattern& pattern, const std::string& variable) {
    for (size_t i = 0; i < pattern.elements.size(); i += 2) {
        if (std::get<NodePattern>(pattern.elements[i]).variable == variable) return i / 2;
    }
    return std::nullopt;
}

// A variable narrowed to a node or two (the caller's candidates, or a bound
// node) moves the start to its first position; the same nodes demanded by a
// gate, which narrows nothing, leave it at the first node. The two runs must
// agree match for match, also when cut short by a limit or by the sink, and
// in their counts.
TEST(PatternStart, LaterStartsHandOutWhatTheFirstNodesWalkDoes) {
    size_t flipped = 0;
    for (const bool reused : {false, true}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const DirGraph g = random_graph(seed, reused);
            ASSERT_EQ(g.lists_follow_edge_index(), !reused);
            std::mt19937 rng(seed * 97 + reused);
            for (int round = 0; round < 100; ++round) {
                const std::string text = random_pattern(rng);
                const Pattern pattern = parse_pattern(text);
                const std::string variable = std::string(1, "abc"[rng() % 3]);
                const std::optional<size_t> position = first_position(pattern, variable);
                if (!position) continue;
                const bool by_bound = rng() % 3 == 0;
                std::vector<NodeIndex> kept{static_cast<NodeIndex>(rng() % 40)};
                if (!by_bound && rng() % 2) kept.push_back(static_cast<NodeIndex>(rng() % 40));
                std::sort(kept.begin(), kept.end());
                kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

                const TextMap<NodeGate> gates{
                    {variable, [&](uint32_t table, uint32_t row) {
                         const NodeIndex n = g.node_table(table).row_node[row];
                         return std::binary_search(kept.begin(), kept.end(), n);
                     }}};
                const TextMap<std::vector<NodeIndex>> candidates{{variable, kept}};
                const TextMap<NodeIndex> bound{{variable, kept[0]}};
                PatternMatchOptions narrowing;
                if (by_bound) {
                    narrowing.bound_nodes = &bound;
                } else {
                    narrowing.node_candidates = &candidates;
                }
                PatternMatchOptions gated;
                gated.node_gates = &gates;

                PatternMatcher from_first(g, pattern, gated);
                PatternMatcher narrowed(g, pattern, narrowing);
                ASSERT_EQ(from_first.start_position(), 0u) << text;
                ASSERT_EQ(narrowed.start_position(), *position) << text;
                flipped += *position != 0;
                const std::vector<std::string> expected = written_matches(from_first);
                EXPECT_EQ(written_matches(narrowed), expected) << text;
                EXPECT_EQ(narrowed.count(), expected.size()) << text;

                const size_t cut = expected.size() / 2 + 1;
                EXPECT_EQ(written_matches(narrowed, cut),
                          std::vector<std::string>(
                              expected.begin(), expected.begin() + std::min(cut, expected.size())))
                    << text;
                narrowing.max_matches = cut;
                PatternMatcher limited(g, pattern, narrowing);
                EXPECT_EQ(written_matches(limited).size(), std::min(cut, expected.size())) << text;
                EXPECT_EQ(limited.count(), std::min(cut, expected.size())) << text;
            }
        }
    }
    EXPECT_GT(flipped, 100u);  // the runs above really start elsewhere
}

class PatternStartChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        // 200 P nodes with a property k (3 values, indexed) and rare (one
        // node each, not indexed), 2 Q nodes, each P linked to the next
        // and to a Q.
        const NameId p = g.intern("P");
        for (int i = 0; i < 200; ++i) {
            const NodeIndex n = g.add_node(p, I(i), S("p" + std::to_string(i)));
            g.set_node_property(n, g.intern("k"), I(i % 3 == 0 ? i : 1));
            g.set_node_property(n, g.intern("tag"), I(i));
        }
        for (int i = 0; i < 2; ++i) g.add_node(g.intern("Q"), I(1000 + i), S("q"));
        for (NodeIndex n = 0; n + 1 < 200; ++n) g.add_edge(n, n + 1, g.intern("R"));
        for (NodeIndex n = 0; n < 200; ++n) g.add_edge(n, 200 + n % 2, g.intern("S"));
        g.note_connection_type(g.intern("R"));
        g.note_connection_type(g.intern("S"));
        g.create_index(p, g.intern("k"));
    }
    size_t start_of(const std::string& text, const PatternMatchOptions& options = {}) {
        const Pattern pattern = parse_pattern(text);
        return PatternMatcher(g, pattern, options).start_position();
    }
    DirGraph g;
};

TEST_F(PatternStartChoice, TheWalkStartsWhereClearlyFewerCandidatesAre) {
    struct Case {
        std::string pattern;
        size_t start;
    };
    const std::vector<Case> cases = {
        // An id, written at either end or between.
        {"(m:P)-[:R]->(n:P {id: 5})", 1},
        {"(n:P {id: 5})<-[:R]-(m:P)", 0},
        {"(a:P)-[:R]->(b:P {id: 5})-[:R]->(c:P)", 1},
        {"(a)-[:R]->(b)-[:R]->(c {id: 5})", 2},    // one candidate per type
        {"(a:P {id: 7})-[:R]->(b:P {id: 8})", 0},  // a tie stays at the first
        // An indexed value: its entry's size against the first node's type.
        {"(m:P)-[:R]->(n:P {k: 3})", 1},    // one node
        {"(m:P)-[:R]->(n:P {k: 1})", 0},    // most nodes
        {"(m:P)-[:R]->(n:P {k: 2})", 1},    // no node: nothing to walk
        {"(m:P)-[:R]->(n:P {tag: 9})", 0},  // not indexed: the type's count
        // A small type is no reason to move for a small gain...
        {"(m:P)-[:S]->(q:Q)", 1},
        {"(q:Q)<-[:S]-(m:P)", 0},
        {"(x:Q)-[]-(m:P)", 0},
        // ...but the whole graph against one type is.
        {"(m)-[:S]->(q:Q)", 1},
        {"(m:Q)-[:S]->(q:P)", 0},
    };
    for (const auto& [pattern, start] : cases) EXPECT_EQ(start_of(pattern), start) << pattern;

    const TextMap<NodeIndex> bound{{"n", 7}};
    const TextMap<std::vector<NodeIndex>> listed{{"n", {3, 4}}, {"m", {1, 2, 3}}};
    PatternMatchOptions options;
    options.bound_nodes = &bound;
    EXPECT_EQ(start_of("(m:P)-[:R]->(n)", options), 1u);
    EXPECT_EQ(start_of("(m:P)-[:R]->(x)-[:R]->(n)", options), 2u);
    options.node_candidates = &listed;
    EXPECT_EQ(start_of("(m:P)-[:R]->(n)", options), 0u);  // three are few already
    options.bound_nodes = nullptr;
    EXPECT_EQ(start_of("(x:P)-[:R]->(n)", options), 1u);
    EXPECT_EQ(start_of("(m)-[:R]->(n)", options), 0u);  // two against three
}

// A walk against the arrows reaches a hub from its far end: the matches
// still come in the order of the hub's list, newest edge first, also once
// the list no longer runs in edge index order.
TEST_F(PatternStartChoice, NearEndsWithLongListsKeepTheirOrder) {
    const NameId t = g.intern("T");
    const NodeIndex hub = g.add_node(g.intern("H"), I(0), S("hub"));
    std::vector<NodeIndex> ends;  // newest first
    std::vector<EdgeIndex> to_eight;
    for (NodeIndex n = 0; n < 200; n += 2) {
        const EdgeIndex e = g.add_edge(hub, n, t);
        ends.insert(ends.begin(), n);
        if (n == 8) to_eight.push_back(e);
    }
    g.note_connection_type(t);
    const auto matched = [&](const std::string& text, size_t start, size_t v, bool edges) {
        const Pattern pattern = parse_pattern(text);
        PatternMatcher matcher(g, pattern);
        EXPECT_EQ(matcher.start_position(), start) << text;
        std::vector<uint32_t> found;
        matcher.run([&](const PatternMatch& match) {
            found.push_back(edges ? match.bindings[v].edge.edge : match.bindings[v].node);
            return true;
        });
        return found;
    };
    EXPECT_EQ(matched("(h)-[:T]->(n:P)-[:S]->(q:Q {id: 1000})", 2, 1, false), ends);

    const std::string parallel = "(h)-[t:T]->(n:P {id: 8})";
    for (int i = 0; i < 2; ++i) to_eight.insert(to_eight.begin(), g.add_edge(hub, 8, t));
    EXPECT_EQ(matched(parallel, 1, 1, true), to_eight);
    ASSERT_TRUE(g.remove_edge(g.first_out(hub)));  // the newest
    to_eight.erase(to_eight.begin());
    to_eight.insert(to_eight.begin(), g.add_edge(hub, 8, t));  // takes a vacant slot
    g.add_edge(hub, 8, g.intern("R"));
    ASSERT_FALSE(g.lists_follow_edge_index());
    EXPECT_EQ(matched(parallel, 1, 1, true), to_eight);
}

}  // namespace
}  // namespace tw
