// The pattern language: tokens, parse trees and the matcher over a store.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "error_of.h"
#include "graph/pattern/match_pattern.h"
#include "graph/pattern/pattern_matcher.h"
#include "graph/pattern/pattern_parser.h"
#include "graph/pattern/pattern_tokenizer.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::B;
using test::F;
using test::I;
using test::S;

// Returns the message of the PatternSyntaxError that parse_pattern throws, or an empty string when
// the text parses; any other exception passes through to the test.
std::string syntax_error_of(std::string_view text) {
    try {
        parse_pattern(text);
    } catch (const PatternSyntaxError& e) {
        return e.what();
    }
    return {};
}

// ---------------------------------------------------------------------------
// Tokens

TEST(PatternTokens, KindsAndDebugText) {
    // One text exercises most token kinds at once: escaped quotes in both quote styles, a
    // leading-zero integer (007 reads as 7), ".5" read as 0.5, a mixed-case boolean, a parameter
    // whose name starts with a digit ($1x gives "1x"), a hop range, and a trailing '<' that the
    // tokenizer accepts because only the parser checks shape.
    const auto tokens = tokenize_pattern(
        "(a:T {s: 'x\\'y', d: \"q'\\n\", i: 007, f: 5.0, g: .5, "
        "b: FaLsE, p: $1x})-[*1..3]->()<");
    std::vector<std::string> debug;
    // Each token becomes its debug text, so the whole stream is compared as one vector and a
    // mismatch shows exactly which token differs.
    for (const auto& token : tokens) debug.push_back(pattern_token_debug_text(token));
    const std::vector<std::string> expected = {
        "LParen",      "Identifier(\"a\")",
        "Colon",       "Identifier(\"T\")",
        "LBrace",      "Identifier(\"s\")",
        "Colon",       "StringLit(\"x'y\")",
        "Comma",       "Identifier(\"d\")",
        "Colon",       "StringLit(\"q'\\n\")",
        "Comma",       "Identifier(\"i\")",
        "Colon",       "IntLit(7)",
        "Comma",       "Identifier(\"f\")",
        "Colon",       "FloatLit(5.0)",
        "Comma",       "Identifier(\"g\")",
        "Colon",       "FloatLit(0.5)",
        "Comma",       "Identifier(\"b\")",
        "Colon",       "BoolLit(false)",
        "Comma",       "Identifier(\"p\")",
        "Colon",       "Parameter(\"1x\")",
        "RBrace",      "RParen",
        "Dash",        "LBracket",
        "Star",        "IntLit(1)",
        "DotDot",      "IntLit(3)",
        "RBracket",    "Dash",
        "GreaterThan", "LParen",
        "RParen",      "LessThan",
    };
    EXPECT_EQ(debug, expected);
}

// A point takes digits after it, as in Cypher, where "5." is 5 and a dot.
TEST(PatternTokens, ANumberDoesNotEndInItsPoint) {
    // Each text has a digit, then a point that is followed by neither a digit nor a second point.
    // In "5.e1" the exponent cannot rescue the bare point. Tokenizing alone must throw, so
    // ADD_FAILURE only runs when no error is raised.
    for (const char* text : {"(n {f: 5.})", "(n {f: 5.}", "(a)-[*2.]->(b)", "(n {f: 5.e1})"}) {
        try {
            tokenize_pattern(text);
            ADD_FAILURE() << text;
        } catch (const PatternSyntaxError& e) {
            EXPECT_STREQ(e.what(), "Unexpected single '.', expected '..' or a digit") << text;
        }
    }
}

TEST(PatternTokens, KindNames) {
    const std::vector<std::pair<PatternTokenKind, std::string>> names = {
        {PatternTokenKind::DotDot, ".."},           {PatternTokenKind::Identifier, "identifier"},
        {PatternTokenKind::StringLit, "string"},    {PatternTokenKind::IntLit, "number"},
        {PatternTokenKind::FloatLit, "decimal"},    {PatternTokenKind::BoolLit, "boolean"},
        {PatternTokenKind::Parameter, "parameter"},
    };
    // These are the kind names that error messages show. DotDot appears as the literal "..", not
    // as a word.
    for (const auto& [kind, name] : names) EXPECT_EQ(pattern_token_kind_name(kind), name);
}

TEST(PatternTokens, StringsKeepNonAsciiAndEscapes) {
    const auto tokens = tokenize_pattern("'é\\ü\\t\\\\'");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "éü\t\\");
}

// ---------------------------------------------------------------------------
// Parse trees

const NodePattern& node_at(const Pattern& p, size_t i) {
    // Pattern elements alternate node, edge, node, so nodes sit at even indices. at() throws on a
    // bad index, and std::get throws if the element there is an edge.
    return std::get<NodePattern>(p.elements.at(i));
}
const EdgePattern& edge_at(const Pattern& p, size_t i) {
    return std::get<EdgePattern>(p.elements.at(i));
}

// max_written records whether the upper bound came from the text. A bare "*" or an open "*2.."
// gets the default maximum 10. A missing minimum defaults to 1. "*3..1" is kept as written,
// neither swapped nor refused.
TEST(PatternParser, HopRanges) {
    struct Case {
        std::string hops;
        size_t min, max;
        bool max_written;
    };
    const std::vector<Case> cases = {
        {"*", 1, 10, false},   {"*3", 3, 3, true},          {"*2..", 2, 10, false},
        {"*..4", 1, 4, true},  {"*2..4", 2, 4, true},       {"*0", 0, 0, true},
        {"*3..1", 3, 1, true}, {"*1000", 1000, 1000, true},
    };
    for (const auto& [hops, min, max, max_written] : cases) {
        const Pattern p = parse_pattern("(a)-[r:R" + hops + "]->(b)");
        ASSERT_TRUE(edge_at(p, 1).var_length) << hops;
        EXPECT_EQ(edge_at(p, 1).var_length->min, min) << hops;
        EXPECT_EQ(edge_at(p, 1).var_length->max, max) << hops;
        EXPECT_EQ(edge_at(p, 1).var_length->max_written, max_written) << hops;
    }
    // Without a star the edge has no var_length at all, rather than a 1..1 range.
    EXPECT_FALSE(edge_at(parse_pattern("(a)-[]->(b)"), 1).var_length);
}

TEST(PatternParser, NodeAndEdgeParts) {
    // Five elements: three nodes and two edges. "(:City)" has a type but no variable or
    // properties. "({})" has properties that are present but empty, which is different from having
    // no braces.
    const Pattern p = parse_pattern("(n:Person {a: 1})<-[e:KNOWS {w: 2.5}]-(:City)-[]-({})");
    ASSERT_EQ(p.elements.size(), 5u);
    EXPECT_EQ(node_at(p, 0).variable, "n");
    EXPECT_EQ(node_at(p, 0).node_type, "Person");
    EXPECT_EQ(edge_at(p, 1).variable, "e");
    EXPECT_EQ(edge_at(p, 1).connection_type, "KNOWS");
    EXPECT_EQ(edge_at(p, 1).direction, EdgeDirection::Incoming);
    ASSERT_TRUE(edge_at(p, 1).properties);
    // Properties are an ordered list of key and matcher pairs. The matcher's value is compared
    // with eq against the float 2.5.
    EXPECT_TRUE(edge_at(p, 1).properties->at(0).second.value.eq(F(2.5)));
    EXPECT_FALSE(node_at(p, 2).variable);
    EXPECT_EQ(node_at(p, 2).node_type, "City");
    EXPECT_FALSE(node_at(p, 2).properties);
    EXPECT_EQ(edge_at(p, 3).direction, EdgeDirection::Both);
    ASSERT_TRUE(node_at(p, 4).properties);
    EXPECT_TRUE(node_at(p, 4).properties->empty());
    // "-[]->" is Outgoing, "<-[]-" Incoming, and "-[]-" Both.
    EXPECT_EQ(edge_at(parse_pattern("()-[]->()"), 1).direction, EdgeDirection::Outgoing);
}

TEST(PatternParser, PropertyValues) {
    // The trailing comma before '}' is accepted.
    const Pattern p =
        parse_pattern("(n {b: 1, s: 'x', f: 5.0, t: TRUE, z: 007, b: 2, p: $1, h: .5,})");
    const PropertyMatchers& map = *node_at(p, 0).properties;
    // A key written twice keeps its first place and its last value.
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "s", "f", "t", "z", "p", "h"}));
    // Entry 0 is the first "b", and it holds 2 from the later "b: 2". The second "b" added no new
    // entry, which is why "p" sits at index 5 and not 6.
    EXPECT_TRUE(map[0].second.value.eq(I(2)));
    EXPECT_TRUE(map[1].second.value.eq(S("x")));
    EXPECT_TRUE(map[2].second.value.eq(F(5.0)));
    EXPECT_TRUE(map[3].second.value.eq(B(true)));
    EXPECT_TRUE(map[4].second.value.eq(I(7)));
    // "$1" is not a literal: the matcher is EqualsParam, naming parameter "1", to be looked up
    // when matching.
    EXPECT_EQ(map[5].second.kind, PropertyMatcher::Kind::EqualsParam);
    EXPECT_EQ(map[5].second.param, "1");
    EXPECT_TRUE(map[6].second.value.eq(F(0.5)));
}

TEST(PatternParser, LargeMapsKeepFirstPlacesAndLastValues) {
    std::string text = "(n {";
    // Keys k0 to k79999 are each written once, then k3 is rewritten at the end. The repeat must
    // update entry 3 in place, so the size stays 80000 and the last key keeps its place.
    for (int i = 0; i < 80000; ++i)
        text += "k" + std::to_string(i) + ": " + std::to_string(i) + ", ";
    text += "k3: 'last'})";
    const Pattern pattern = parse_pattern(text);
    const PropertyMatchers& map = *node_at(pattern, 0).properties;
    ASSERT_EQ(map.size(), 80000u);
    EXPECT_EQ(map[3].first, "k3");
    EXPECT_TRUE(map[3].second.value.eq(S("last")));
    EXPECT_EQ(map[79999].first, "k79999");
    EXPECT_TRUE(map[79999].second.value.eq(I(79999)));
}

TEST(PatternParser, MessagesNameTheProblem) {
    // Two node patterns side by side with no edge between them. After a complete node, the parser
    // wants an edge start or the end of the pattern.
    EXPECT_EQ(syntax_error_of("(a)-[]->(b) (c)"),
              "Syntax error: expected '-', '<' or the end of the pattern, but found '('. Check "
              "your pattern syntax.");
    // In "(n {s: 'abc" the opening quote is the eighth character, counting from 1 (index 7), so
    // positions in this message are 1-based.
    EXPECT_EQ(syntax_error_of("(n {s: 'abc"),
              "Syntax error: unterminated string starting at character 8. Close it with a single "
              "quote.");
    // A backslash at the very end, with nothing left to escape, is still reported as the same
    // unterminated string at its opening quote.
    EXPECT_EQ(syntax_error_of("(n {s: 'abc\\"),
              "Syntax error: unterminated string starting at character 8. Close it with a single "
              "quote.");
    // An empty message means parsing raised no error.
    EXPECT_EQ(syntax_error_of("(a)-[*1..3]->(b)"), "");
}

// ---------------------------------------------------------------------------
// Matching

struct Found {
    // Variable names in the order the matcher binds them. Each match's bindings line up with this
    // list by index.
    std::vector<std::string> variables;
    // One copy of the bindings for each delivered match, taken inside the sink.
    std::vector<std::vector<MatchBinding>> matches;
    // Parallel to matches: for each match, one step list per binding, copied even when the binding
    // is not a path.
    std::vector<std::vector<std::vector<PathStep>>> paths;
};

class PatternMatching : public ::testing::Test {
  protected:
    DirGraph g;

    // The title is stored as the node's title value, and the patterns below match it through the
    // "name" key (for example {name: 'y'}).
    NodeIndex add(std::string_view type, int64_t id, std::string_view title) {
        const NodeIndex n = g.add_node(g.intern(type), I(id), S(title));
        return n;
    }
    EdgeIndex link(NodeIndex from, NodeIndex to, std::string_view type = "R") {
        // Each new edge's type is also passed to note_connection_type, just as the random graph
        // helper does for every edge it adds.
        const EdgeIndex e = g.add_edge(from, to, g.intern(type));
        g.note_connection_type(g.intern(type));
        return e;
    }

    // Parses, builds a matcher with the given options, and collects every match. The sink returns
    // true, so the run never stops early except through options.max_matches.
    Found run(std::string_view text, PatternMatchOptions options = {}) {
        const Pattern pattern = parse_pattern(text);
        PatternMatcher matcher(g, pattern, options);
        Found found;
        found.variables = matcher.variables();
        matcher.run([&](const PatternMatch& match) {
            found.matches.emplace_back(match.bindings.begin(), match.bindings.end());
            auto& paths = found.paths.emplace_back();
            for (const auto& binding : match.bindings) {
                paths.emplace_back(binding.path.steps.begin(), binding.path.steps.end());
            }
            return true;
        });
        return found;
    }

    // The node bound under variable v of each match.
    std::vector<NodeIndex> nodes(const Found& found, size_t v) {
        std::vector<NodeIndex> out;
        // match.at(v) throws if a match has fewer than v+1 bindings.
        for (const auto& match : found.matches) out.push_back(match.at(v).node);
        return out;
    }
};

// Two parallel x→y edges. Their matches come newest edge first, so match 0 holds `second`.
TEST_F(PatternMatching, EdgeBindingsKeepStepAndStoredEnds) {
    const NodeIndex x = add("P", 1, "x");
    const NodeIndex y = add("P", 2, "y");
    const EdgeIndex first = link(x, y);
    const EdgeIndex second = link(x, y);  // parallel

    // Against the arrow, a is y and b is x. The step ends follow the walk (y to x), while the
    // stored ends keep the edge's own direction (x to y).
    const Found in = run("(a {name: 'y'})<-[r:R]-(b)");
    ASSERT_EQ(in.matches.size(), 2u);
    const EdgeBinding& newest = in.matches[0][1].edge;
    EXPECT_EQ(newest.edge, second);
    EXPECT_EQ(newest.connection_type, *g.find_name("R"));
    EXPECT_EQ(std::make_pair(newest.step_source, newest.step_target), std::make_pair(y, x));
    EXPECT_EQ(std::make_pair(newest.stored_source, newest.stored_target), std::make_pair(x, y));
    EXPECT_EQ(in.matches[1][1].edge.edge, first);

    // Undirected: each of the two edges is walked both ways (a=x or a=y), giving 4 matches. The
    // step ends always run from binding 0 to binding 2.
    const Found both = run("(a)-[r]-(b)");
    ASSERT_EQ(both.matches.size(), 4u);
    for (const auto& match : both.matches) {
        EXPECT_EQ(match[1].edge.stored_source, x);
        EXPECT_EQ(match[1].edge.stored_target, y);
        EXPECT_EQ(match[1].edge.step_source, match[0].node);
        EXPECT_EQ(match[1].edge.step_target, match[2].node);
    }
}

TEST_F(PatternMatching, BoundNodesFixTheirPositions) {
    const NodeIndex x = add("P", 1, "x");
    const NodeIndex y = add("P", 2, "y");
    const NodeIndex z = add("Q", 3, "z");
    link(x, y);
    link(x, z);
    link(y, z);
    // With a bound to y: y's only R out-edge leads to z, and its only in-edge comes from x.
    // "(a:Q)" gives nothing because the bound node must still pass the type test.
    TextMap<NodeIndex> bound{{"a", y}};
    PatternMatchOptions options;
    options.bound_nodes = &bound;
    EXPECT_EQ(nodes(run("(a)-[:R]->(b)", options), 1), (std::vector<NodeIndex>{z}));
    EXPECT_EQ(nodes(run("(b)-[:R]->(a)", options), 0), (std::vector<NodeIndex>{x}));
    EXPECT_EQ(nodes(run("(a:Q)", options), 0), (std::vector<NodeIndex>{}));

    bound["a"] = z;
    // With a bound to z, paths of 1 to 2 hops into z start at x (x→z), at x again (x→y→z), and at
    // y (y→z).
    EXPECT_EQ(nodes(run("(b)-[:R*1..2]->(a)", options), 0), (std::vector<NodeIndex>{x, x, y}));
    // A bound node that has been removed yields no match rather than an error.
    ASSERT_TRUE(g.remove_node(z));
    EXPECT_TRUE(run("(a)", options).matches.empty());
}

TEST_F(PatternMatching, NodeCandidatesLimitTheirVariableWhereverItStands) {
    const NodeIndex x = add("P", 1, "x");
    const NodeIndex y = add("P", 2, "y");
    const NodeIndex z = add("Q", 3, "z");
    const NodeIndex w = add("P", 4, "w");
    link(x, y);
    link(x, z);
    link(y, z);
    link(w, y);
    // Candidates limit a to x and w. Both are of type P, so "(a:Q)" finds none. x's out-edges,
    // newest first, lead to z then y, and w's leads to y, giving z, y, y.
    TextMap<std::vector<NodeIndex>> listed{{"a", {x, w}}};
    PatternMatchOptions options;
    options.node_candidates = &listed;
    EXPECT_EQ(nodes(run("(a)", options), 0), (std::vector<NodeIndex>{x, w}));
    EXPECT_EQ(nodes(run("(a:Q)", options), 0), (std::vector<NodeIndex>{}));
    EXPECT_EQ(nodes(run("(a)-[:R]->(b)", options), 1), (std::vector<NodeIndex>{z, y, y}));

    listed["a"] = {y, z};
    // a is now limited to y and z. Matches follow the walk over b in ascending order, not the
    // order of the candidate list: x reaches y and z, then y reaches z, then w reaches y.
    EXPECT_EQ(nodes(run("(b)-[:R]->(a)", options), 0), (std::vector<NodeIndex>{x, x, y, w}));
    const Pattern reached = parse_pattern("(b)-[:R]->(a:Q)");
    // The type test still applies on top of the candidates: only z is of type Q, and z has two R
    // in-edges, from x and from y.
    EXPECT_EQ(PatternMatcher(g, reached, options).count(), 2u);

    TextMap<NodeIndex> bound{{"a", x}};
    options.bound_nodes = &bound;
    // The bound node x is not among the candidates y and z, and both limits apply, so nothing
    // matches.
    EXPECT_TRUE(run("(a)", options).matches.empty());
}

TEST_F(PatternMatching, ParametersAreComparedStrictly) {
    const NodeIndex x = add("P", 1, "x");
    // Only x carries age, set to the integer 30.
    g.set_node_property(x, g.intern("age"), I(30));
    TextMap<Value> params{{"age", I(30)}, {"f", F(30.0)}, {"who", S("x")}, {"id", I(1)}};
    PatternMatchOptions options;
    options.params = &params;
    EXPECT_EQ(run("(n {age: $age})", options).matches.size(), 1u);
    EXPECT_EQ(run("(n:P {name: $who, id: $id})", options).matches.size(), 1u);
    // A float 30.0 parameter does not equal the stored integer 30. A missing parameter, or no
    // parameter map at all, gives no match instead of an error.
    EXPECT_EQ(run("(n {age: $f})", options).matches.size(), 0u);
    EXPECT_EQ(run("(n {age: $missing})", options).matches.size(), 0u);
    EXPECT_EQ(run("(n {age: $age})").matches.size(), 0u);
}

TEST_F(PatternMatching, IdTestsFindWhatTheIdLookupFinds) {
    // Float 7.0 and integer 7 are two ids of P: each finds its own node, as
    // the id lookup does, through every way a position meets candidates.
    const NameId p = g.intern("P");
    const NodeIndex hub = add("H", 0, "hub");
    const NodeIndex as_float = g.add_node(p, F(7.0), S("float"));
    const NodeIndex as_int = add("P", 7, "int");
    const NodeIndex only_int = add("P", 3, "three");
    // 390 extra P neighbours of the hub give the edge-reached cases below many P candidates to
    // test.
    for (int i = 10; i < 400; ++i) link(hub, add("P", i, "n"));
    for (NodeIndex n : {as_float, as_int, only_int}) link(hub, n);
    TextMap<Value> params;
    PatternMatchOptions options;
    options.params = &params;
    const std::vector<std::pair<Value, std::vector<NodeIndex>>> cases{
        {F(7.0), {as_float}}, {I(7), {as_int}}, {F(3.0), {only_int}},
        {F(7.5), {}},         {S("7"), {}},     {Value::unique_id(7), {as_int}}};
    for (const auto& [id, wanted] : cases) {
        params["id"] = id;
        // The direct id lookup is the reference that each way of matching must agree with.
        const std::optional<NodeIndex> lookup = g.get_node_by_id(p, id);
        EXPECT_EQ(lookup ? std::vector<NodeIndex>{*lookup} : std::vector<NodeIndex>{}, wanted);
        EXPECT_EQ(nodes(run("(n:P {id: $id})", options), 0), wanted);  // the id lookup
        EXPECT_EQ(nodes(run("(n {id: $id})", options), 0), wanted);    // every node, any type
        // Reached over edges: node by node, then for the whole type at once.
        EXPECT_EQ(nodes(run("(h:H)-[:R]->(n:P {id: $id})", options), 1), wanted);
        EXPECT_EQ(nodes(run("(h:H)-[:R]->(n {id: $id})", options), 1), wanted);
    }
}

TEST_F(PatternMatching, CandidatesSkipVacantSlotsAndRunAscending) {
    const NodeIndex a = add("P", 1, "a");
    const NodeIndex b = add("P", 2, "b");
    const NodeIndex c = add("P", 3, "c");
    ASSERT_TRUE(g.remove_node(a));
    // Taking a out of the type list means d, which reuses a's slot, is appended last. The list
    // order then differs from index order.
    std::erase(g.mutable_nodes_of_type(*g.find_name("P")), a);
    const NodeIndex d = add("P", 4, "d");  // takes slot a again, listed last
    ASSERT_EQ(d, a);
    const std::vector<NodeIndex> ascending{d, b, c};
    // Candidates come out in ascending node index (d, which is a's old slot, then b, then c),
    // whether they are taken from the type list, the whole graph, or the index.
    EXPECT_EQ(nodes(run("(n:P)"), 0), ascending);
    EXPECT_EQ(nodes(run("(n)"), 0), ascending);
    for (NodeIndex n : {b, c, d}) g.set_node_property(n, g.intern("k"), I(7));
    g.create_index(*g.find_name("P"), g.intern("k"));
    EXPECT_EQ(nodes(run("(n:P {k: 7})"), 0), ascending);
    NodePattern pattern;
    pattern.node_type = "P";
    EXPECT_EQ(PatternMatcher::find_node_candidates(g, pattern, {}), ascending);
    // Index lists and type lists that still name a removed node: tested again.
    ASSERT_TRUE(g.remove_node(c));
    // c is removed without being scrubbed from the k index or the P list, and matching still skips
    // it.
    EXPECT_EQ(nodes(run("(n:P {k: 7})"), 0), (std::vector<NodeIndex>{d, b}));
    EXPECT_EQ(nodes(run("(n:P)"), 0), (std::vector<NodeIndex>{d, b}));
}

TEST_F(PatternMatching, ManyTestsGiveTheSameAnswersAsFew) {
    // Past a share of the type's nodes, the answers for the whole type are
    // worked out at once; they must agree with the node-by-node tests.
    const NodeIndex hub = add("H", 0, "hub");
    std::vector<NodeIndex> expected;
    for (int i = 1; i <= 200; ++i) {
        // Every seventh node is of type Q, and k cycles through 0, 1, 2, so about a third of the P
        // nodes pass.
        const NodeIndex n = add(i % 7 == 0 ? "Q" : "P", i, "n");
        g.set_node_property(n, g.intern("k"), I(i % 3));
        link(hub, n);
    }
    // The expected order is the hub's out-list order, which matches must follow.
    for (EdgeIndex e = g.first_out(hub); e != kNoIndex; e = g.next_out(e)) {
        const NodeIndex n = g.edge_target(e);
        if (g.node_type_name(n) == "P" && g.node_property(n, "k")->eq(I(1))) expected.push_back(n);
    }
    EXPECT_EQ(nodes(run("(h:H)-[:R]->(n:P {k: 1})"), 1), expected);
    // The anonymous fixed edge above gets no variable, so n is binding 1. The anonymous "*1" edge
    // does get a path variable, which pushes n to binding 2.
    EXPECT_EQ(nodes(run("(h:H)-[:R*1]->(n:P {k: 1})"), 2), expected);
}

TEST_F(PatternMatching, LimitsStopAfterCompleteMatches) {
    const NodeIndex x = add("P", 1, "x");
    const NodeIndex y = add("P", 2, "y");
    const NodeIndex z = add("P", 3, "z");
    link(x, y);
    link(x, z, "S");
    link(z, y);
    PatternMatchOptions options;
    options.max_matches = 1;
    // x's newest edge leads to z, whose one edge leads on to y.
    const Found one = run("(a)-[]->(b)-[]->(c)", options);
    ASSERT_EQ(one.matches.size(), 1u);
    EXPECT_EQ(nodes(one, 2), (std::vector<NodeIndex>{y}));

    const Pattern pattern = parse_pattern("(a)");
    PatternMatcher matcher(g, pattern);
    size_t seen = 0;
    // The sink returns false on the second match. The run stops there and still counts that match,
    // so it returns 2.
    EXPECT_EQ(matcher.run([&](const PatternMatch&) { return ++seen < 2; }), 2u);
}

TEST_F(PatternMatching, VariableLengthPathsAndTheirBound) {
    const NodeIndex x = add("P", 1, "x");
    const NodeIndex y = add("P", 2, "y");
    link(x, y);
    // The self-loop may be walked again at each step, so the 1..1000 range yields one path for
    // each length.
    link(y, y);  // a self-loop: one path per hop count up to the bound
    const Found found = run("(a {name: 'x'})-[p:R*1..1000]->(b)");
    ASSERT_EQ(found.matches.size(), 1000u);
    EXPECT_EQ(found.variables, (std::vector<std::string>{"a", "p", "b"}));
    const MatchBinding& last = found.matches.back()[1];
    EXPECT_EQ(last.kind, BindingKind::Path);
    EXPECT_EQ(last.path.source, x);
    EXPECT_EQ(last.path.target, y);
    const auto& steps = found.paths.back()[1];
    // The longest path has 1000 steps. Each step records the node it reaches (first y) and the
    // edge's connection type.
    ASSERT_EQ(steps.size(), 1000u);
    EXPECT_EQ(steps.front().node, y);
    EXPECT_EQ(steps.front().connection_type, *g.find_name("R"));
}

TEST_F(PatternMatching, NestedWalksKeepTheirOwnVisits) {
    // A chain a -> b -> c -> d walked twice in one pattern.
    std::vector<NodeIndex> chain;
    for (int i = 0; i < 4; ++i) chain.push_back(add("P", i, std::string(1, char('a' + i))));
    for (int i = 0; i < 3; ++i) link(chain[i], chain[i + 1]);
    const Found found = run("(s {name: 'a'})-[*1..3]->(m)-[*1..3]->(e)");
    std::vector<std::pair<NodeIndex, NodeIndex>> ends;
    for (const auto& match : found.matches) ends.emplace_back(match[2].node, match[4].node);
    const std::vector<std::pair<NodeIndex, NodeIndex>> expected = {
        {chain[1], chain[2]}, {chain[1], chain[3]}, {chain[2], chain[3]}};
    EXPECT_EQ(ends, expected);
    // Anonymous variable-length edges get a generated variable that carries their element index.
    EXPECT_EQ(found.variables,
              (std::vector<std::string>{"s", "__anon_vlpath_2", "m", "__anon_vlpath_4", "e"}));
}

TEST_F(PatternMatching, MisshapenPatternsAreRefused) {
    // The constructor checks a pattern built directly, without parsing, and throws
    // PatternShapeError for a bad shape.
    const auto shape_error = [&](std::vector<PatternElement> elements) {
        try {
            PatternMatcher(g, Pattern{std::move(elements)});
        } catch (const PatternShapeError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(shape_error({EdgePattern{}}),
              "Pattern must start with a node in parentheses. Example: (n:Person) or ()");
    EXPECT_EQ(shape_error({NodePattern{}, NodePattern{}}),
              "Expected edge pattern after node. Use -[:TYPE]-> for outgoing, <-[:TYPE]- for "
              "incoming.");
    EXPECT_EQ(shape_error({NodePattern{}, EdgePattern{}}),
              "Edge pattern must be followed by a node pattern. Example: ()-[:KNOWS]->(n:Person)");
    EXPECT_EQ(shape_error({NodePattern{}, EdgePattern{}, EdgePattern{}}),
              "Expected node pattern after edge. Complete the pattern with a node: "
              "()-[:EDGE]->(node)");
    add("P", 1, "x");
    // An empty pattern is not a shape error: it simply matches nothing, even over a non-empty
    // graph.
    EXPECT_EQ(PatternMatcher(g, Pattern{}).run([](const PatternMatch&) { return true; }), 0u);
}

TEST_F(PatternMatching, MatchPatternWrapsErrors) {
    const auto nothing = [](const PatternMatch&) { return true; };
    // match_pattern adds "Pattern syntax error: " in front of the parser's own message.
    EXPECT_EQ(test::error_of([&] { match_pattern(g, "(a", std::nullopt, nothing); }),
              "Pattern syntax error: Syntax error: expected ')', but reached end of pattern. "
              "Pattern may be incomplete.");
}

}  // namespace
}  // namespace tw
