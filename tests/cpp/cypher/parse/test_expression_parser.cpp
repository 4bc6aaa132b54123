// Cypher expressions and predicates: tree shapes (through their debug text),
// precedence, the tokens left for the caller, messages and nesting limits.
#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

using test::error_of;

// The debug text of what the level reads, then " | " and the first token
// it left, if any.
template <class Parse>
std::string parsed(std::string_view text, Parse parse) {
    // Each call builds a fresh parser over the whole tokenized text, so no cursor position carries
    // over from one case to the next.
    CypherParser parser(tokenize_cypher(text));
    // The parse runs before the peek on the next line, so the peek sees the first token the level
    // did not consume.
    std::string out = debug_text(parse(parser));
    // A null peek means every token was consumed, and then only the tree text is returned; for
    // example, "a -" yields Variable("a") followed by " | Dash".
    if (const Token* rest = parser.peek()) out += " | " + display(*rest);
    return out;
}

// This entry point starts at the additive level, so comparisons and boolean keywords are never
// read and are reported as the leftover token, as with "x NOT IN [1]", which stops at Not.
std::string expression(std::string_view text) {
    return parsed(text, [](CypherParser& p) { return p.parse_additive(); });
}
// This entry point starts at the OR level, the top of the condition grammar; a bare value read
// here comes back wrapped as a NotEquals comparison with Literal(Boolean(false)).
std::string predicate(std::string_view text) {
    return parsed(text, [](CypherParser& p) { return p.parse_or(); });
}

// One input and its expected rendering: the tree's debug text, plus " | " and the leftover token's
// display form when one remains.
struct Case {
    const char* text;
    const char* tree;
};

// The Cypher and UnaryMinus instantiations below share this fixture, so every row in both goes
// through expression().
class Expressions : public testing::TestWithParam<Case> {};

TEST_P(Expressions, Tree) {
    // Streaming the input text makes a failing row identify itself in the test output.
    EXPECT_EQ(expression(GetParam().text), GetParam().tree) << GetParam().text;
}

// "a - b - c" nests the first subtraction inside the second, so chains are left-associative;
// multiplication binds tighter than addition; a searched CASE stores each WHEN as a Predicate,
// while CASE with an operand stores each WHEN as an Expression; the last row shows that a
// backslash before u is dropped and the letters u00e9 are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Cypher, Expressions,
    testing::Values(
        Case{"n.name", "PropertyAccess { variable: \"n\", property: \"name\" }"},
        Case{"n", "Variable(\"n\")"}, Case{"null", "Literal(Null)"},
        Case{"true", "Literal(Boolean(true))"}, Case{"'it\\'s'", "Literal(String(\"it's\"))"},
        Case{"2.0", "Literal(Float64(2.0))"}, Case{"$p", "Parameter(\"p\")"},
        Case{"a - b - c", "Subtract(Subtract(Variable(\"a\"), Variable(\"b\")), Variable(\"c\"))"},
        Case{"a + b * c", "Add(Variable(\"a\"), Multiply(Variable(\"b\"), Variable(\"c\")))"},
        Case{"(a + b) / 2", "Divide(Add(Variable(\"a\"), Variable(\"b\")), Literal(Int64(2)))"},
        Case{"n.age - 1",
             "Subtract(PropertyAccess { variable: \"n\", property: \"age\" }, "
             "Literal(Int64(1)))"},
        Case{"a - (b)", "Subtract(Variable(\"a\"), Variable(\"b\"))"},
        // A minus before a parameter, a string or another minus ends the
        // expression.
        Case{"n.age - $x", "PropertyAccess { variable: \"n\", property: \"age\" } | Dash"},
        Case{"a - 'x'", "Variable(\"a\") | Dash"}, Case{"a - -1", "Variable(\"a\") | Dash"},
        Case{"a -", "Variable(\"a\") | Dash"}, Case{"-5", "Negate(Literal(Int64(5)))"},
        Case{"a[0][1]",
             "IndexAccess { expr: IndexAccess { expr: Variable(\"a\"), index: "
             "Literal(Int64(0)) }, index: Literal(Int64(1)) }"},
        Case{"count(*)", "FunctionCall { name: \"count\", args: [Star], distinct: false }"},
        Case{"COUNT(DISTINCT n)",
             "FunctionCall { name: \"COUNT\", args: [Variable(\"n\")], distinct: true }"},
        Case{"f()", "FunctionCall { name: \"f\", args: [], distinct: false }"},
        Case{"coalesce(n.a, 0)",
             "FunctionCall { name: \"coalesce\", args: [PropertyAccess { "
             "variable: \"n\", property: \"a\" }, Literal(Int64(0))], "
             "distinct: false }"},
        Case{"[]", "ListLiteral([])"},
        Case{"[x, y]", "ListLiteral([Variable(\"x\"), Variable(\"y\")])"},
        Case{"[x IN list]",
             "ListComprehension { variable: \"x\", list_expr: Variable(\"list\"), "
             "filter: None, map_expr: None }"},
        Case{
            "[x IN xs WHERE x > 1 | x * 2]",
            "ListComprehension { variable: \"x\", list_expr: Variable(\"xs\"), filter: "
            "Some(Comparison { left: Variable(\"x\"), operator: GreaterThan, right: "
            "Literal(Int64(1)) }), map_expr: Some(Multiply(Variable(\"x\"), Literal(Int64(2)))) }"},
        Case{"CASE WHEN a THEN 1 ELSE 2 END",
             "Case { operand: None, when_clauses: [(Predicate(Comparison { left: Variable(\"a\"), "
             "operator: NotEquals, right: Literal(Boolean(false)) }), Literal(Int64(1)))], "
             "else_expr: Some(Literal(Int64(2))) }"},
        Case{
            "CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END",
            "Case { operand: Some(Variable(\"x\")), when_clauses: [(Expression(Literal(Int64(1))), "
            "Literal(String(\"a\"))), (Expression(Literal(Int64(2))), Literal(String(\"b\")))], "
            "else_expr: None }"},
        // Parentheses leave no node, and what follows a complete expression
        // is the caller's.
        Case{"((n)) AS m", "Variable(\"n\") | As"}, Case{"x NOT IN [1]", "Variable(\"x\") | Not"},
        Case{"'\\u00e9\\t'", "Literal(String(\"u00e9\\t\"))"}));

// Rows here are read from the OR level through predicate(), so bare values become comparisons with
// false.
class Predicates : public testing::TestWithParam<Case> {};

TEST_P(Predicates, Tree) {
    // On failure, the streamed input names the row whose tree differed.
    EXPECT_EQ(predicate(GetParam().text), GetParam().tree) << GetParam().text;
}

// "a OR b AND NOT c" shows NOT binding tightest and AND binding tighter than OR; "<>" and "!="
// both map to NotEquals; comparisons do not chain, so the second < in "a < b < c" is left over;
// EXISTS accepts a braced list of patterns, where a trailing comma is allowed, or a single
// parenthesised pattern, whose properties may be literals or parameters.
INSTANTIATE_TEST_SUITE_P(
    Cypher, Predicates,
    testing::Values(
        Case{"a OR b AND NOT c",
             "Or(Comparison { left: Variable(\"a\"), operator: NotEquals, right: "
             "Literal(Boolean(false)) }, And(Comparison { left: Variable(\"b\"), operator: "
             "NotEquals, right: Literal(Boolean(false)) }, Not(Comparison { left: Variable(\"c\"), "
             "operator: NotEquals, right: Literal(Boolean(false)) })))"},
        Case{"NOT NOT a",
             "Not(Not(Comparison { left: Variable(\"a\"), operator: NotEquals, "
             "right: Literal(Boolean(false)) }))"},
        Case{"n.active RETURN n",
             "Comparison { left: PropertyAccess { variable: \"n\", property: \"active\" }, "
             "operator: NotEquals, right: Literal(Boolean(false)) } | Return"},
        Case{"a = 1",
             "Comparison { left: Variable(\"a\"), operator: Equals, right: "
             "Literal(Int64(1)) }"},
        Case{"a <> 1",
             "Comparison { left: Variable(\"a\"), operator: NotEquals, right: "
             "Literal(Int64(1)) }"},
        Case{"a != 1",
             "Comparison { left: Variable(\"a\"), operator: NotEquals, right: "
             "Literal(Int64(1)) }"},
        Case{"a <= 1",
             "Comparison { left: Variable(\"a\"), operator: LessThanEq, right: "
             "Literal(Int64(1)) }"},
        Case{"a >= 1",
             "Comparison { left: Variable(\"a\"), operator: GreaterThanEq, right: "
             "Literal(Int64(1)) }"},
        Case{"a =~ 'x.*'",
             "Comparison { left: Variable(\"a\"), operator: RegexMatch, right: "
             "Literal(String(\"x.*\")) }"},
        Case{"a < b < c",
             "Comparison { left: Variable(\"a\"), operator: LessThan, right: "
             "Variable(\"b\") } | LessThan"},
        Case{"x IS NULL", "IsNull(Variable(\"x\"))"},
        Case{"x IS NOT NULL", "IsNotNull(Variable(\"x\"))"},
        Case{"x IN []", "In { expr: Variable(\"x\"), list: [] }"},
        Case{"x IN [1, 'a']",
             "In { expr: Variable(\"x\"), list: [Literal(Int64(1)), Literal(String(\"a\"))] }"},
        Case{"s STARTS WITH 'a'",
             "StartsWith { expr: Variable(\"s\"), pattern: Literal(String(\"a\")) }"},
        Case{"s ENDS WITH 'a'",
             "EndsWith { expr: Variable(\"s\"), pattern: Literal(String(\"a\")) }"},
        Case{"s CONTAINS 'a'",
             "Contains { expr: Variable(\"s\"), pattern: Literal(String(\"a\")) }"},
        Case{"(n)",
             "Comparison { left: Variable(\"n\"), operator: NotEquals, right: "
             "Literal(Boolean(false)) }"},
        // A parenthesis in a condition is a condition, so arithmetic after
        // it is left over.
        Case{"(n.x + 1) * 2 > 3",
             "Comparison { left: Add(PropertyAccess { variable: \"n\", property: \"x\" }, "
             "Literal(Int64(1))), operator: NotEquals, right: Literal(Boolean(false)) } | Star"},
        Case{
            "EXISTS { (a)-[:R]->(b), (b)-[:S]->(c) }",
            "Exists { patterns: [Pattern { elements: [Node(NodePattern { variable: Some(\"a\"), "
            "node_type: None, properties: None }), Edge(EdgePattern { variable: None, "
            "connection_type: Some(\"R\"), direction: Outgoing, properties: None, var_length: "
            "None }), Node(NodePattern { variable: Some(\"b\"), node_type: None, properties: None "
            "})] }, Pattern { elements: [Node(NodePattern { variable: Some(\"b\"), node_type: "
            "None, properties: None }), Edge(EdgePattern { variable: None, connection_type: "
            "Some(\"S\"), direction: Outgoing, properties: None, var_length: None }), "
            "Node(NodePattern { variable: Some(\"c\"), node_type: None, properties: None })] }] }"},
        Case{"EXISTS { (a), }",
             "Exists { patterns: [Pattern { elements: [Node(NodePattern { "
             "variable: Some(\"a\"), node_type: None, properties: None })] }] }"},
        Case{"EXISTS { (n {name: 'O\\'Brien', score: 2.0}) }",
             "Exists { patterns: [Pattern { elements: [Node(NodePattern { variable: Some(\"n\"), "
             "node_type: None, properties: Some({\"name\": Equals(String(\"O'Brien\")), "
             "\"score\": Equals(Float64(2.0))}) })] }] }"},
        Case{"EXISTS { (n {id: $x}) }",
             "Exists { patterns: [Pattern { elements: [Node(NodePattern { variable: Some(\"n\"), "
             "node_type: None, properties: Some({\"id\": EqualsParam(\"x\")}) })] }] }"},
        Case{"EXISTS((n {id: $x})<-[*2..3]-(m:P))",
             "Exists { patterns: [Pattern { elements: [Node(NodePattern { variable: Some(\"n\"), "
             "node_type: None, properties: Some({\"id\": EqualsParam(\"x\")}) }), "
             "Edge(EdgePattern { variable: None, connection_type: None, direction: Incoming, "
             "properties: None, var_length: Some((2, 3)) }), Node(NodePattern { variable: "
             "Some(\"m\"), node_type: Some(\"P\"), properties: None })] }] }"}));

// A unary minus binds looser than indexing, property access and calls and
// tighter than the two-operand operators.
INSTANTIATE_TEST_SUITE_P(
    UnaryMinus, Expressions,
    testing::Values(
        Case{"-n.x", "Negate(PropertyAccess { variable: \"n\", property: \"x\" })"},
        Case{"-n.x[0]",
             "Negate(IndexAccess { expr: PropertyAccess { variable: \"n\", property: \"x\" }, "
             "index: Literal(Int64(0)) })"},
        Case{"-l[0][1]",
             "Negate(IndexAccess { expr: IndexAccess { expr: Variable(\"l\"), index: "
             "Literal(Int64(0)) }, index: Literal(Int64(1)) })"},
        Case{"-f(x)[0]",
             "Negate(IndexAccess { expr: FunctionCall { name: \"f\", args: [Variable(\"x\")], "
             "distinct: false }, index: Literal(Int64(0)) })"},
        Case{"-$p[0]", "Negate(IndexAccess { expr: Parameter(\"p\"), index: Literal(Int64(0)) })"},
        Case{"(-l)[0]", "IndexAccess { expr: Negate(Variable(\"l\")), index: Literal(Int64(0)) }"},
        Case{"-l[0] + 10",
             "Add(Negate(IndexAccess { expr: Variable(\"l\"), index: Literal(Int64(0)) }), "
             "Literal(Int64(10)))"},
        Case{"10 - l[0]",
             "Subtract(Literal(Int64(10)), IndexAccess { expr: Variable(\"l\"), index: "
             "Literal(Int64(0)) })"},
        Case{"2 * -l[1]",
             "Multiply(Literal(Int64(2)), Negate(IndexAccess { expr: Variable(\"l\"), index: "
             "Literal(Int64(1)) }))"},
        Case{"-a * b", "Multiply(Negate(Variable(\"a\")), Variable(\"b\"))"},
        Case{"-a / -b", "Divide(Negate(Variable(\"a\")), Negate(Variable(\"b\")))"},
        Case{"-(a + b)", "Negate(Add(Variable(\"a\"), Variable(\"b\")))"},
        Case{"-l[-1]",
             "Negate(IndexAccess { expr: Variable(\"l\"), index: Negate(Literal(Int64(1))) })"},
        Case{"-[1, 2][0]",
             "Negate(IndexAccess { expr: ListLiteral([Literal(Int64(1)), Literal(Int64(2))]), "
             "index: Literal(Int64(0)) })"}));

// One input that predicate() must refuse, and the exact message of that refusal.
struct Failure {
    const char* text;
    const char* message;
};

// Each row is parsed from the OR level, so the failures of lower levels surface through that entry
// point as well.
class ExpressionFailures : public testing::TestWithParam<Failure> {};

TEST_P(ExpressionFailures, Message) {
    // The input is held as a std::string so that the lambda below and the failure stream both read
    // the same text.
    const std::string text = GetParam().text;
    // error_of runs the call and yields its error text as a string, which must equal the expected
    // message exactly.
    EXPECT_EQ(error_of([&] { predicate(text); }), GetParam().message) << text;
}

// "--1" and "- -l[0]" show that a minus may not follow another minus even at the start; a leading
// plus is refused; the keyword end cannot be a property name; parenthesised patterns in a
// condition are refused outright; the EXISTS messages tell apart a missing opener, a non-pattern
// argument, an empty body, and errors passed through from the pattern language.
INSTANTIATE_TEST_SUITE_P(
    Cypher, ExpressionFailures,
    testing::Values(
        Failure{"--1", "Unexpected token in expression: Dash"},
        Failure{"- -l[0]", "Unexpected token in expression: Dash"},
        Failure{"+1", "Unexpected token in expression: Plus"},
        Failure{"", "Unexpected end of query in expression"},
        Failure{"a +", "Unexpected end of query in expression"},
        Failure{"n.end", "Expected property name after '.'"},
        Failure{"n.", "Expected property name after '.'"},
        Failure{"CASE END", "CASE expression requires at least one WHEN clause"},
        Failure{"CASE x ELSE 1 END", "CASE expression requires at least one WHEN clause"},
        Failure{"CASE WHEN a THEN 1", "Expected End, but reached end of query"},
        Failure{"CASE WHEN a 1 END", "Expected Then, found IntLit(1)"},
        Failure{"f(a, b", "Expected RParen, but reached end of query"},
        Failure{"f(a b)", "Expected RParen, found Identifier(\"b\")"},
        Failure{"[1, 2", "Expected RBracket, but reached end of query"},
        Failure{"x IN $list", "Expected LBracket, found Parameter(\"list\")"},
        Failure{"x IS 1", "Expected Null, found IntLit(1)"},
        Failure{"x IS", "Expected Null, but reached end of query"},
        Failure{"s STARTS 'a'", "Expected With, found StringLit(\"a\")"},
        Failure{"(a = 1", "Expected RParen, but reached end of query"},
        Failure{"(n)-[:KNOWS]->(m)", "Pattern predicates in WHERE not yet supported"},
        Failure{"(n:Person)", "Pattern predicates in WHERE not yet supported"},
        Failure{"()", "Pattern predicates in WHERE not yet supported"},
        Failure{"(:Person)", "Pattern predicates in WHERE not yet supported"},
        Failure{"(a)<-[:R]-(b)", "Pattern predicates in WHERE not yet supported"},
        Failure{"EXISTS", "Expected '{' or '(' after EXISTS"},
        Failure{"EXISTS n", "Expected '{' or '(' after EXISTS"},
        Failure{"EXISTS(n.name)",
                "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->())"},
        Failure{"EXISTS { }", "Expected a pattern inside EXISTS { }"},
        Failure{"EXISTS {", "Expected a pattern inside EXISTS { }"},
        Failure{"EXISTS { (`a b`) }", "Unexpected token in EXISTS pattern: Identifier(\"a b\")"},
        Failure{"EXISTS { (n) WHERE }", "Unexpected token in EXISTS pattern: Where"},
        Failure{"EXISTS { (n)-->(m) }",
                "Pattern parse error in EXISTS: Syntax error: expected '[', but found '-'. Check "
                "your pattern syntax."},
        Failure{"EXISTS { (n) ", "Expected RBrace, but reached end of query"},
        Failure{"EXISTS((n)", "Expected RParen, but reached end of query"},
        Failure{"EXISTS((n) RETURN", "Expected RParen, found Return"},
        Failure{"EXISTS((n RETURN", "Unexpected token in MATCH pattern: Return"},
        Failure{"EXISTS((n:))",
                "Expected node type name after ':'. Example: (:Person) or (n:Person)"},
        Failure{"[x IN xs WHERE x > 1 | x", "Expected RBracket, but reached end of query"}));

// Property maps return their pairs in source order and keep a repeated key as a separate entry.
TEST(CypherPropertyMaps, PairsInOrderAndMessages) {
    // Each map renders as key=value; for every pair, in the order parse_property_map returns them,
    // so an empty map renders as "".
    const auto pairs = [](std::string_view text) {
        CypherParser parser(tokenize_cypher(text));
        std::string out;
        // Iterating the result directly shows both the order of the pairs and any duplicates,
        // since a repeated key appears twice in the output.
        for (const auto& [key, value] : parser.parse_property_map()) {
            out += key + "=" + debug_text(value) + ";";
        }
        return out;
    };
    // The key a appears twice, first holding 1 and then 3, so a later value does not replace an
    // earlier one.
    EXPECT_EQ(pairs("{a: 1, b: 2, a: 3}"),
              "a=Literal(Int64(1));b=Literal(Int64(2));a=Literal(Int64(3));");
    EXPECT_EQ(pairs("{}"), "");
    // After a comma a key is required: a closing brace is reported as Some(RBrace), and the end of
    // input is reported as None, in the next check.
    EXPECT_EQ(error_of([&] { pairs("{a: 1,}"); }), "Expected property key, got Some(RBrace)");
    EXPECT_EQ(error_of([&] { pairs("{a: 1,"); }), "Expected property key, got None");
    // The colon between a key and its value is mandatory, and an unclosed map fails at the end of
    // the query.
    EXPECT_EQ(error_of([&] { pairs("{a 1}"); }), "Expected Colon, found IntLit(1)");
    EXPECT_EQ(error_of([&] { pairs("{a: 1"); }), "Expected RBrace, but reached end of query");
}

// ---------------------------------------------------------------------------
// Nesting: refused past the limit with one message, and trees at the limit
// are safe to copy, print and destroy.

std::string repeated(std::string_view piece, size_t times) {
    // Builds the text by plain concatenation; times of zero gives an empty string.
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Every over-limit input below must fail with this one message, whatever construct does the
// nesting.
const char kTooDeep[] = "Query nested too deeply: more than 500 levels";

TEST(CypherNesting, DeepInputIsASyntaxError) {
    // At 100000 levels each input is far beyond the 500 limit; the inputs nest through
    // parentheses, NOT, +, AND, OR, lists, calls, CASE, indexing, unary minus and comprehensions,
    // and each of the operator chains builds one nested node per operator.
    const size_t n = 100000;
    const std::string inputs[] = {
        repeated("(", n) + "1" + repeated(")", n),
        repeated("NOT ", n) + "a",
        "1" + repeated(" + 1", n),
        "a" + repeated(" AND a", n),
        "a" + repeated(" OR a", n),
        repeated("[", n) + repeated("]", n),
        repeated("f(", n) + repeated(")", n),
        repeated("CASE WHEN a THEN ", n) + "1" + repeated(" END", n),
        "a" + repeated("[0]", n),
        repeated("-(", n) + "1" + repeated(")", n),
        repeated("[x IN ", n) + "y" + repeated("]", n),
    };
    // substr(0, 40) keeps a failure report short, because each input is hundreds of thousands of
    // characters long.
    for (const std::string& text : inputs) {
        EXPECT_EQ(error_of([&] { predicate(text); }), kTooDeep) << text.substr(0, 40);
    }
    // Shallow parentheses around a long chain, made deeper from outside.
    const std::string mixed =
        repeated("(", 20) + repeated("1 + ", 490) + "1" + repeated(")", 20) + repeated(" * 2", 20);
    // The parenthesised chain has 491 ones, making 490 Add nodes over a leaf, which is 491 levels;
    // each of the 20 outer multiplications adds one more, giving 511 and exceeding 500.
    EXPECT_EQ(error_of([&] { expression(mixed); }), kTooDeep);
}

TEST(CypherNesting, TreesAtTheLimitCopyAndPrint) {
    // 498 additions build 498 nested Add nodes over the first literal, which is 499 levels, one
    // below the limit.
    CypherParser chain(tokenize_cypher("1" + repeated(" + 1", 498)));
    const Expression sum = chain.parse_additive();
    // The depth counts the leaf as one level, so 498 operators give 499.
    EXPECT_EQ(sum.depth, 499u);
    // Copying the tree and printing both must give identical text, even at this depth.
    const Expression copy = sum;
    EXPECT_EQ(debug_text(copy), debug_text(sum));

    // The 400 Not levels, the comparison wrapping a, and the Variable inside it add up to the 402
    // checked below.
    CypherParser nots(tokenize_cypher(repeated("NOT ", 400) + "a"));
    const Predicate negated = nots.parse_or();
    EXPECT_EQ(negated.depth, 402u);  // the bare a is a comparison with false
}

}  // namespace
}  // namespace tw::cypher
