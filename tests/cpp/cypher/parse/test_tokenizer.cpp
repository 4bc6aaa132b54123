/*
 * Checks the Cypher tokenizer from three sides: the display form of each token it yields for a
 * text, the exact message of the tw::Error it throws on bad input, and how Token equality and
 * display treat kinds and payloads. Two parameterized suites feed table rows through small helpers
 * that tokenize the text once each. The last test drives CypherParser's expect and advance over a
 * token list, checking that a failed expect leaves the cursor where it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"

using tw::cypher::CypherParser;
using tw::cypher::display;
using tw::cypher::Token;
using tw::cypher::tokenize_cypher;
using K = tw::cypher::TokenKind;

namespace {

// The display forms of the tokens of `text`, joined by blanks.
std::string shown(std::string_view text) {
    std::string out;
    for (const Token& token : tokenize_cypher(text)) {
        // A blank goes only between tokens, so an empty or comment-only text yields an empty
        // string, as the first two rows expect.
        if (!out.empty()) out.push_back(' ');
        out += display(token);
    }
    return out;
}

// Returns the message of the tw::Error the tokenizer throws, or "no failure" when it returns
// normally; an exception of any other type is not caught here and fails the test.
std::string failure(std::string_view text) {
    try {
        tokenize_cypher(text);
    } catch (const tw::Error& e) {
        return e.what();
    }
    return "no failure";
}

// One table row: the input text and the display forms of its tokens, joined by blanks.
struct Case {
    const char* text;
    const char* tokens;
};

class Tokens : public testing::TestWithParam<Case> {};

TEST_P(Tokens, DisplayForms) {
    // The input is streamed after a mismatch so the failing row is named.
    EXPECT_EQ(shown(GetParam().text), GetParam().tokens) << GetParam().text;
}

// The rows expect a dot after digits to start a fraction only when a digit follows, so "1." is
// IntLit(1) Dot and "1..3" keeps DotDot, while "1.5.2" reads ".2" as a second float. Exponents are
// not read, so "1e5" splits into IntLit and an identifier. Keywords match in any case unless
// backquoted, and an unknown escape such as \q keeps only its letter.
INSTANTIATE_TEST_SUITE_P(
    Cypher, Tokens,
    testing::Values(
        Case{"", ""}, Case{"  \t\n// only a comment", ""},
        Case{"// note\nRETURN 1", "Return IntLit(1)"},
        Case{"n.name", "Identifier(\"n\") Dot Identifier(\"name\")"}, Case{".5", "FloatLit(0.5)"},
        Case{"1..3", "IntLit(1) DotDot IntLit(3)"}, Case{"1.5.2", "FloatLit(1.5) FloatLit(0.2)"},
        Case{"1.", "IntLit(1) Dot"}, Case{"1e5", "IntLit(1) Identifier(\"e5\")"},
        Case{"2abc", "IntLit(2) Identifier(\"abc\")"},
        Case{"<> != <- -> =~ ==",
             "NotEquals NotEquals LessThan Dash Dash GreaterThan RegexMatch "
             "Equals Equals"},
        Case{"<= >= < > = + / * | ; : , [ ] { }",
             "LessThanEquals GreaterThanEquals LessThan GreaterThan Equals Plus Slash Star Pipe "
             "Semicolon Colon Comma LBracket RBracket LBrace RBrace"},
        Case{"match Match MATCH `match`", "Match Match Match Identifier(\"match\")"},
        Case{"ascending DESCENDING starts with ends", "Asc Desc StartsWith With EndsWith"},
        Case{"'it\\'s' \"say \\\"hi\\\"\" 'a\\tb\\\\'",
             "StringLit(\"it's\") StringLit(\"say \\\"hi\\\"\") StringLit(\"a\\tb\\\\\")"},
        Case{"'x\\qy'", "StringLit(\"xqy\")"},
        Case{"$name $1", "Parameter(\"name\") Parameter(\"1\")"},
        Case{"9223372036854775807", "IntLit(9223372036854775807)"},
        Case{"123456789012345678.5", "FloatLit(1.2345678901234568e17)"},
        Case{"0.00001", "FloatLit(1e-5)"}, Case{"2.0", "FloatLit(2.0)"},
        Case{"`a b` `` 'ü'", "Identifier(\"a b\") Identifier(\"\") StringLit(\"ü\")"},
        Case{"'\\n'", "StringLit(\"\\n\")"}));

// One table row: the input text and the full message the tokenizer must throw for it.
struct Failure {
    const char* text;
    const char* message;
};

class Failures : public testing::TestWithParam<Failure> {};

TEST_P(Failures, Messages) {
    EXPECT_EQ(failure(GetParam().text), GetParam().message) << GetParam().text;
}

// Positions count characters from zero, not bytes: in "'ü' #" the '#' is at 4 though the UTF-8 ü
// takes two bytes. A '$' without a name reports the position just after it (8 for "RETURN $"),
// unterminated strings and quoted names report their opening quote, and an integer past the int64
// maximum fails rather than becoming a float.
INSTANTIATE_TEST_SUITE_P(
    Cypher, Failures,
    testing::Values(Failure{"a ! b", "Unexpected character '!' at position 2. Did you mean '!='?"},
                    Failure{"RETURN !",
                            "Unexpected character '!' at position 7. Did you mean '!='?"},
                    Failure{"RETURN $", "Expected parameter name after '$' at position 8"},
                    Failure{"$ x", "Expected parameter name after '$' at position 1"},
                    Failure{"'ü' #", "Unexpected character '#' at position 4"},
                    Failure{"a\vb", "Unexpected character '\v' at position 1"},
                    Failure{"RETURN ä", "Unexpected character 'ä' at position 7"},
                    Failure{"9223372036854775808", "Invalid integer: 9223372036854775808"},
                    Failure{"RETURN 'abc", "Unterminated string literal starting at position 7"},
                    Failure{"RETURN 'abc\\", "Unterminated string literal starting at position 7"},
                    Failure{"MATCH (n:`Per", "Unterminated quoted name starting at position 9"}));

TEST(CypherTokens, EqualityComparesPayloads) {
    EXPECT_EQ(Token(K::Match), Token(K::Match));
    EXPECT_FALSE(Token(K::Match) == Token(K::Where));
    EXPECT_EQ(Token::with_text(K::Identifier, "n"), Token::with_text(K::Identifier, "n"));
    // Equal text under different kinds makes unequal tokens, so the kind takes part in the
    // comparison.
    EXPECT_FALSE(Token::with_text(K::Identifier, "n") == Token::with_text(K::StringLit, "n"));
    EXPECT_EQ(Token::float_lit(2.0), Token::float_lit(2.0));
    // Float payloads compare as doubles, so a NaN token differs even from itself.
    EXPECT_FALSE(Token::float_lit(NAN) == Token::float_lit(NAN));
}

TEST(CypherTokens, DisplayOfAbsentAndPresentNextToken) {
    // The pointer overload shows an absent next token as None and a present one wrapped in
    // Some(...).
    EXPECT_EQ(display(static_cast<const Token*>(nullptr)), "None");
    const Token five = Token::int_lit(5);
    EXPECT_EQ(display(&five), "Some(IntLit(5))");
    // Floats show in their shortest form, switching to exponent notation for 1e16, and infinity
    // shows as inf.
    EXPECT_EQ(display(Token::float_lit(1e16)), "FloatLit(1e16)");
    EXPECT_EQ(display(Token::float_lit(INFINITY)), "FloatLit(inf)");
    // The explicit length keeps the embedded NUL; NUL shows as \0 and carriage return as \r in the
    // quoted payload.
    EXPECT_EQ(display(Token::with_text(K::StringLit, std::string("a\0b\r", 4))),
              "StringLit(\"a\\0b\\r\")");
    EXPECT_EQ(display(Token::with_text(K::StringLit, "e\xCC\x81")), "StringLit(\"e\\u{301}\")");
}

TEST(CypherParserCursor, ExpectMovesOnlyPastTheWantedToken) {
    CypherParser parser(tokenize_cypher("RETURN 5"));
    parser.expect(K::Return);
    try {
        parser.expect(K::LParen);
        // Reached only if expect returns instead of throwing.
        FAIL();
    } catch (const tw::Error& e) {
        EXPECT_STREQ(e.what(), "Expected LParen, found IntLit(5)");
    }
    // The failed expect left the cursor on the IntLit, one past RETURN.
    EXPECT_EQ(parser.position(), 1u);
    // Stepping past the last token makes the next expect report the end of the query rather than a
    // found token.
    parser.advance();
    try {
        parser.expect(K::RParen);
        FAIL();
    } catch (const tw::Error& e) {
        EXPECT_STREQ(e.what(), "Expected RParen, but reached end of query");
    }
}

}  // namespace
