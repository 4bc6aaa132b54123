// MATCH paths as pattern text: what the Cypher parser hands the pattern
// language, where it stops, and text that reads back as the same pattern.
#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"
#include "graph/cypher/plan/tree_debug_text.h"
#include "graph/pattern/pattern_parser.h"

namespace tw::cypher {
namespace {

using test::error_of;

// One token input, the pattern text expected from it with a single space between tokens, and the
// token left over afterwards.
struct Rendering {
    const char* tokens;
    const char* text;
    const char* stop;  // display form of the token left, or "" at the end
};

class PatternText : public testing::TestWithParam<Rendering> {};

TEST_P(PatternText, RendersAndStops) {
    // pattern_text consumes only the tokens that belong to a path; a top-level comma, a clause
    // keyword, or an unmatched closing bracket ends it, as in "-[:R)", which stops at RParen.
    CypherParser parser(tokenize_cypher(GetParam().tokens));
    EXPECT_EQ(parser.pattern_text(), GetParam().text) << GetParam().tokens;
    // A null peek means every token was consumed, which the rows record as an empty stop string.
    EXPECT_EQ(parser.peek() ? display(*parser.peek()) : "", GetParam().stop);
}

// Backticks are dropped from names, FALSE is written in lower case, "->" comes out as separate -
// and > tokens, and floats keep their digits, including the .0 on whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Cypher, PatternText,
    testing::Values(
        Rendering{"(n:Person) RETURN n", "( n : Person )", "Return"},
        Rendering{"(a)-[:R]->(b), (b)", "( a ) - [ : R ] - > ( b )", "Comma"},
        Rendering{"(p:Person {name: 'Alice', age: $age})-[:KNOWS*1..3]->(f)",
                  "( p : Person { name : 'Alice' , age : $age } ) - [ : KNOWS * 1 .. 3 ] - > ( f )",
                  ""},
        Rendering{"(n:`Order`) ORDER BY n", "( n : Order )", "Order"},
        Rendering{"(n) OPTIONAL MATCH", "( n )", "Optional"},
        Rendering{"(n {ok: true, no: FALSE})", "( n { ok : true , no : false } )", ""},
        Rendering{"(n {s: 'it\\'s a \\\\'})", "( n { s : 'it\\'s a \\\\' } )", ""},
        Rendering{"(n {score: 2.0, big: 100000000000000000000.0, small: 0.00001, x: 7})",
                  "( n { score : 2.0 , big : 100000000000000000000.0 , small : 0.00001 , x : 7 } )",
                  ""},
        Rendering{"-[:R, x], y", "- [ : R , x ]", "Comma"}, Rendering{"-[:R)", "- [ : R", "RParen"},
        Rendering{")", "", "RParen"}, Rendering{"", "", ""}, Rendering{"WHERE", "", "Where"}));

// These tokens have no pattern-text form: a null literal, an arithmetic operator, ORDER without
// BY, and a float that overflowed to infinity.
TEST(CypherPatternText, FailsOnTokensWithoutText) {
    const auto render = [](std::string_view text) {
        CypherParser parser(tokenize_cypher(text));
        return error_of([&] { parser.pattern_text(); });
    };
    EXPECT_EQ(render("(n {x: null})"), "Unexpected token in MATCH pattern: Null");
    EXPECT_EQ(render("(n) ORDER n"), "Unexpected token in MATCH pattern: Order");
    EXPECT_EQ(render("(n {x: 1 + 2})"), "Unexpected token in MATCH pattern: Plus");
    // The 400 nines overflow a double, so the token is FloatLit(inf), which has no text form.
    EXPECT_EQ(render("(n {x: " + std::string(400, '9') + ".5})"),
              "Unexpected token in MATCH pattern: FloatLit(inf)");
}

// The rendered text reads back as the pattern the tokens spell: names stay
// apart, whole floats stay floats and strings keep their characters.
TEST(CypherPatternText, ReadsBackAsTheSamePattern) {
    // Renders the tokens to pattern text, then parses that text with the pattern language.
    const auto round_trip = [](std::string_view text) {
        CypherParser parser(tokenize_cypher(text));
        return debug_text(parse_pattern(parser.pattern_text()));
    };
    EXPECT_EQ(round_trip("(n {score: 2.0, q: 'O\\'Brien \\\\ é'})"),
              "Pattern { elements: [Node(NodePattern { variable: Some(\"n\"), node_type: None, "
              "properties: Some({\"score\": Equals(Float64(2.0)), \"q\": Equals(String(\"O'Brien "
              "\\\\ é\"))}) })] }");
    // For a whole query, errors from the pattern language carry the "Pattern parse error" prefix.
    EXPECT_EQ(error_of([&] { parse_cypher("MATCH (a b) RETURN a"); }),
              "Pattern parse error: Syntax error: expected ')', but found 'identifier'. Check your "
              "pattern syntax.");
}

}  // namespace
}  // namespace tw::cypher
