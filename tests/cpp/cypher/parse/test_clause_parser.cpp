// Cypher clauses: the clause loop, MATCH, CREATE and MERGE paths, the
// updating clauses, and every clause message.
#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"
#include "graph/cypher/plan/tree_debug_text.h"

namespace tw::cypher {
namespace {

using test::error_of;

// The clauses' debug texts, one per line, after "EXPLAIN\n" when the flag
// is set.
std::string clauses(std::string_view text) {
    // Parses the whole text; a parse error throws out of this helper, so texts meant to fail go
    // through failure() instead.
    const CypherQuery query = parse_cypher(text);
    // EXPLAIN is a flag, not a clause, so it is written first as its own line; the empty check
    // keeps a newline from leading when it is absent.
    std::string out = query.explain ? "EXPLAIN" : "";
    for (const Clause& clause : query.clauses) {
        if (!out.empty()) out += '\n';
        out += debug_text(clause);
    }
    return out;
}

// Returns the message of the error that parse_cypher throws, as caught by error_of.
std::string failure(std::string_view text) {
    return error_of([&] { parse_cypher(text); });
}

// Debug text of the bare pattern (n): a variable with no label and no properties.
const char kNodeN[] =
    "Node(NodePattern { variable: Some(\"n\"), node_type: None, properties: None })";

// A query text with the expected debug texts of its clauses, one per line as clauses() joins them.
struct Case {
    const char* text;
    const char* clauses;
};

// One parameterised test per case, so each failing text is reported on its own.
class Clauses : public testing::TestWithParam<Case> {};

TEST_P(Clauses, Tree) {
    EXPECT_EQ(clauses(GetParam().text), GetParam().clauses) << GetParam().text;
}

// A semicolon leaves both statements as clauses of one query. A WHERE after WITH goes into the
// With clause, but after RETURN it becomes a clause of its own, and a bare property there becomes
// a NotEquals comparison with false. DESC and DESCENDING set ascending false; ASCENDING or no word
// set true. Each UNION wraps the rest of the text as a nested query, and an EXPLAIN after it marks
// only that inner query. A bare [*] in shortestPath gets the range 1 to 10.
INSTANTIATE_TEST_SUITE_P(
    Cypher, Clauses,
    testing::Values(
        Case{"RETURN 1; RETURN 2",
             "Return(ReturnClause { items: [ProjectionItem { expression: Literal(Int64(1)), alias: "
             "None }], distinct: false })\nReturn(ReturnClause { items: [ProjectionItem { "
             "expression: Literal(Int64(2)), alias: None }], distinct: false })"},
        Case{"explain return distinct n AS m, *",
             "EXPLAIN\nReturn(ReturnClause { items: [ProjectionItem { expression: "
             "Variable(\"n\"), alias: Some(\"m\") }, ProjectionItem { expression: Star, alias: "
             "None }], distinct: true })"},
        Case{"WITH DISTINCT n WHERE n.x > 1 RETURN n",
             "With(WithClause { items: [ProjectionItem { expression: Variable(\"n\"), alias: None "
             "}], distinct: true, where_clause: Some(Comparison { left: PropertyAccess { "
             "variable: \"n\", property: \"x\" }, operator: GreaterThan, right: Literal(Int64(1)) "
             "}) })\nReturn(ReturnClause { items: [ProjectionItem { expression: Variable(\"n\"), "
             "alias: None }], distinct: false })"},
        Case{"RETURN n WHERE n.x",
             "Return(ReturnClause { items: [ProjectionItem { expression: Variable(\"n\"), alias: "
             "None }], distinct: false })\nWhere(Comparison { left: PropertyAccess { variable: "
             "\"n\", property: \"x\" }, operator: NotEquals, right: Literal(Boolean(false)) })"},
        Case{"ORDER BY a.x DESC, a.y, b ASCENDING, c DESCENDING SKIP 1 LIMIT $n",
             "OrderBy([OrderItem { expression: PropertyAccess { variable: \"a\", property: \"x\" "
             "}, ascending: false }, OrderItem { expression: PropertyAccess { variable: \"a\", "
             "property: \"y\" }, ascending: true }, OrderItem { expression: Variable(\"b\"), "
             "ascending: true }, OrderItem { expression: Variable(\"c\"), ascending: false "
             "}])\nSkip(Literal(Int64(1)))\nLimit(Parameter(\"n\"))"},
        Case{"UNWIND [1, 2] AS x",
             "Unwind { expression: ListLiteral([Literal(Int64(1)), Literal(Int64(2))]), alias: "
             "\"x\" }"},
        Case{"RETURN 1 UNION RETURN 2 UNION ALL EXPLAIN RETURN 3",
             "Return(ReturnClause { items: [ProjectionItem { expression: Literal(Int64(1)), alias: "
             "None }], distinct: false })\nUnion { all: false, query: CypherQuery { clauses: "
             "[Return(ReturnClause { items: [ProjectionItem { expression: Literal(Int64(2)), "
             "alias: None }], distinct: false }), Union { all: true, query: CypherQuery { clauses: "
             "[Return(ReturnClause { items: [ProjectionItem { expression: Literal(Int64(3)), "
             "alias: None }], distinct: false })], explain: true } }], explain: false } }"},
        Case{"MATCH p = shortestPath((a:X)-[*]->(b:Y)) RETURN p",
             "Match(MatchClause { patterns: [Pattern { elements: [Node(NodePattern { variable: "
             "Some(\"a\"), node_type: Some(\"X\"), properties: None }), Edge(EdgePattern { "
             "variable: None, connection_type: None, direction: Outgoing, properties: None, "
             "var_length: Some((1, 10)) }), Node(NodePattern { variable: Some(\"b\"), node_type: "
             "Some(\"Y\"), properties: None })] }], path_assignments: [PathAssignment { variable: "
             "\"p\", pattern_index: 0, is_shortest_path: true }] })\nReturn(ReturnClause { items: "
             "[ProjectionItem { expression: Variable(\"p\"), alias: None }], distinct: false })"},
        Case{"MATCH p = (n), (m) OPTIONAL MATCH (n)",
             "Match(MatchClause { patterns: [Pattern { elements: [Node(NodePattern { variable: "
             "Some(\"n\"), node_type: None, properties: None })] }, Pattern { elements: "
             "[Node(NodePattern { variable: Some(\"m\"), node_type: None, properties: None })] }], "
             "path_assignments: [PathAssignment { variable: \"p\", pattern_index: 0, "
             "is_shortest_path: false }] })\nOptionalMatch(MatchClause { patterns: [Pattern { "
             "elements: [Node(NodePattern { variable: Some(\"n\"), node_type: None, properties: "
             "None })] }], path_assignments: [] })"},
        Case{"MATCH (n {name: 'O\\'B\\\\', score: 2.0, n: 2, ok: true, p: $p}) RETURN n",
             "Match(MatchClause { patterns: [Pattern { elements: [Node(NodePattern { variable: "
             "Some(\"n\"), node_type: None, properties: Some({\"name\": "
             "Equals(String(\"O'B\\\\\")), "
             "\"score\": Equals(Float64(2.0)), \"n\": Equals(Int64(2)), \"ok\": "
             "Equals(Boolean(true)), \"p\": EqualsParam(\"p\")}) })] }], path_assignments: [] "
             "})\nReturn(ReturnClause { items: [ProjectionItem { expression: Variable(\"n\"), "
             "alias: None }], distinct: false })"},
        Case{"CREATE (a:Person {name: 'x'})-[:KNOWS {since: 2020}]->(b:Person), ()",
             "Create([CreatePattern { elements: [Node(CreateNodePattern { variable: Some(\"a\"), "
             "label: Some(\"Person\"), properties: [(\"name\", Literal(String(\"x\")))] }), "
             "Edge(CreateEdgePattern { variable: None, connection_type: \"KNOWS\", direction: "
             "Outgoing, properties: [(\"since\", Literal(Int64(2020)))] }), Node(CreateNodePattern "
             "{ variable: Some(\"b\"), label: Some(\"Person\"), properties: [] })] }, "
             "CreatePattern { elements: [Node(CreateNodePattern { variable: None, label: None, "
             "properties: [] })] }])"},
        Case{"CREATE (a)<-[r:KNOWS]-(b)",
             "Create([CreatePattern { elements: [Node(CreateNodePattern { variable: Some(\"a\"), "
             "label: None, properties: [] }), Edge(CreateEdgePattern { variable: Some(\"r\"), "
             "connection_type: \"KNOWS\", direction: Incoming, properties: [] }), "
             "Node(CreateNodePattern { variable: Some(\"b\"), label: None, properties: [] })] }])"},
        Case{"SET n.x = 1, n:Person",
             "Set([Property { variable: \"n\", property: \"x\", expression: Literal(Int64(1)) }, "
             "Label { variable: \"n\", label: \"Person\" }])"},
        Case{"REMOVE n.x, n:Person",
             "Remove([Property { variable: \"n\", property: \"x\" }, Label { variable: \"n\", "
             "label: \"Person\" }])"},
        Case{"DETACH DELETE a, b DELETE c",
             "Delete { detach: true, expressions: [Variable(\"a\"), Variable(\"b\")] }\nDelete { "
             "detach: false, expressions: [Variable(\"c\")] }"},
        Case{"MERGE (n) ON CREATE SET n.a = 1 ON MATCH SET n.m = 2 ON CREATE SET n.b = 2",
             "Merge { pattern: CreatePattern { elements: [Node(CreateNodePattern { variable: "
             "Some(\"n\"), label: None, properties: [] })] }, on_create: Some([Property { "
             "variable: \"n\", property: \"b\", expression: Literal(Int64(2)) }]), on_match: "
             "Some([Property { variable: \"n\", property: \"m\", expression: Literal(Int64(2)) }]) "
             "}"},
        Case{"MERGE (n:`Order` {`a b`: 1})",
             "Merge { pattern: CreatePattern { elements: [Node(CreateNodePattern { variable: "
             "Some(\"n\"), label: Some(\"Order\"), properties: [(\"a b\", Literal(Int64(1)))] })] "
             "}, on_create: None, on_match: None }"}));

// A WHERE after OPTIONAL MATCH is a clause of its own, and everything after UNION lives inside the
// last clause.
TEST(CypherClauses, ClauseKindsOfAWholeQuery) {
    const CypherQuery query = parse_cypher(
        "MATCH (a) OPTIONAL MATCH (a)-[:R]->(b) WHERE b.x = 1 WITH a, count(b) AS c "
        "ORDER BY c SKIP 1 LIMIT 2 UNWIND [1] AS u CREATE (x) SET x.a = 1 DELETE x "
        "REMOVE x.a MERGE (y) RETURN a UNION MATCH (z) RETURN z");
    std::vector<ClauseKind> kinds;
    for (const Clause& clause : query.clauses) kinds.push_back(clause.kind);
    using K = ClauseKind;
    // Kinds follow the text in order; the WITH's count(b) does not add a clause of its own.
    EXPECT_EQ(kinds, (std::vector<K>{K::Match, K::OptionalMatch, K::Where, K::With, K::OrderBy,
                                     K::Skip, K::Limit, K::Unwind, K::Create, K::Set, K::Delete,
                                     K::Remove, K::Merge, K::Return, K::Union}));
    EXPECT_FALSE(query.explain);
    // The inner query of the Union clause holds just the Match and Return of MATCH (z) RETURN z.
    EXPECT_EQ(query.clauses.back().as<UnionClause>().query->clauses.size(), 2u);
}

// Keywords match in any case, and backticked names keep their non-ASCII letters in both property
// and alias.
TEST(CypherClauses, KeywordsInAnyCaseAndUnicodeTexts) {
    EXPECT_EQ(clauses("mAtCh (n) ReTuRn n.`näme` aS `ünï`"),
              std::string("Match(MatchClause { patterns: [Pattern { elements: [") + kNodeN +
                  "] }], path_assignments: [] })\nReturn(ReturnClause { items: [ProjectionItem "
                  "{ expression: PropertyAccess { variable: \"n\", property: \"näme\" }, alias: "
                  "Some(\"ünï\") }], distinct: false })");
    // A quoted text with accented and CJK characters reaches the property value unchanged.
    EXPECT_EQ(clauses("MATCH (n {name: 'Zoë 東京'}) RETURN n").find("String(\"Zoë 東京\")") !=
                  std::string::npos,
              true);
}

// A query text and the exact message its parse must throw.
struct Failure {
    const char* text;
    const char* message;
};

// One parameterised test per failing text, each with its own report.
class ClauseFailures : public testing::TestWithParam<Failure> {};

TEST_P(ClauseFailures, Message) {
    EXPECT_EQ(failure(GetParam().text), GetParam().message) << GetParam().text;
}

// Text that holds no clause, including comments only, EXPLAIN alone, bare semicolons, and a UNION
// with nothing after it, fails as an empty query. EXPLAIN is read only at the start of a query.
// Messages show the token in debug form, with None once the end is reached. MATCH refuses an
// unquoted Order label and a null property value, a name may not stand for two kinds of element
// across MATCH, CREATE and MERGE, and every CREATE edge needs one direction and a type.
INSTANTIATE_TEST_SUITE_P(
    Cypher, ClauseFailures,
    testing::Values(
        Failure{"", "Empty query"}, Failure{"  // nothing", "Empty query"},
        Failure{"EXPLAIN", "Empty query"}, Failure{";;", "Empty query"},
        Failure{";", "Empty query"}, Failure{"RETURN 1 UNION", "Empty query"},
        Failure{"RETURN 1 UNION ALL ;", "Empty query"},
        Failure{"RETURN 1 EXPLAIN", "Unexpected token at start of clause: Explain"},
        Failure{"n", "Unexpected token at start of clause: Identifier(\"n\")"},
        Failure{"OPTIONAL", "Expected MATCH after OPTIONAL"},
        Failure{"OPTIONAL RETURN", "Expected MATCH after OPTIONAL"},
        Failure{"ORDER n", "Expected By, found Identifier(\"n\")"},
        Failure{"ORDER", "Expected By, but reached end of query"},
        Failure{"UNWIND [1, 2] AS", "Expected alias after UNWIND ... AS"},
        Failure{"UNWIND [1, 2] AS 5", "Expected alias after UNWIND ... AS"},
        Failure{"UNWIND [1, 2] x", "Expected As, found Identifier(\"x\")"},
        Failure{"RETURN n AS 5", "Expected alias name after AS"},
        Failure{"RETURN n AS", "Expected alias name after AS"},
        Failure{"RETURN n = 1", "Unexpected token at start of clause: Equals"},
        Failure{"DELETE", "Expected variable name in DELETE, got None"},
        Failure{"DELETE a,", "Expected variable name in DELETE, got None"},
        Failure{"DELETE 1", "Expected variable name in DELETE, got Some(IntLit(1))"},
        Failure{"DELETE n.x", "Unexpected token at start of clause: Dot"},
        Failure{"DETACH n", "Expected Delete, found Identifier(\"n\")"},
        Failure{"MERGE (n) ON SET n.x = 1",
                "Expected CREATE or MATCH after ON in MERGE, got Some(Set)"},
        Failure{"MERGE (n) ON", "Expected CREATE or MATCH after ON in MERGE, got None"},
        Failure{"MERGE (n) ON CREATE n.x = 1", "Expected Set, found Identifier(\"n\")"},
        Failure{"MERGE (a), (b)", "Unexpected token at start of clause: Comma"},
        Failure{"SET n", "Expected '.' or ':' after variable name in SET"},
        Failure{"SET n = 1", "Expected '.' or ':' after variable name in SET"},
        Failure{"SET", "Expected variable name in SET, got None"},
        Failure{"SET 1", "Expected variable name in SET, got Some(IntLit(1))"},
        Failure{"SET n.x 1", "Expected Equals, found IntLit(1)"},
        Failure{"SET n.", "Expected property name after '.', got None"},
        Failure{"SET n:5", "Expected label name after ':', got Some(IntLit(5))"},
        Failure{"REMOVE n", "Expected '.' or ':' after variable name in REMOVE"},
        Failure{"REMOVE", "Expected variable name in REMOVE, got None"},
        Failure{"REMOVE n.", "Expected property name after '.' in REMOVE, got None"},
        Failure{"REMOVE n:Order", "Expected label name after ':' in REMOVE, got Some(Order)"},
        Failure{"RETURN 'open", "Unterminated string literal starting at position 7"},
        // MATCH paths
        Failure{"MATCH RETURN n", "Expected a pattern in MATCH clause"},
        Failure{"MATCH", "Expected a pattern in MATCH clause"},
        Failure{"MATCH (a), RETURN a", "Expected a pattern in MATCH clause"},
        Failure{"MATCH (a), p = (b)", "Unexpected token in MATCH pattern: Equals"},
        Failure{"MATCH (n:Order)", "Unexpected token in MATCH pattern: Order"},
        Failure{"MATCH (n {x: null})", "Unexpected token in MATCH pattern: Null"},
        Failure{"MATCH (n);", "Unexpected token in MATCH pattern: Semicolon"},
        Failure{"MATCH (n RETURN n", "Unexpected token in MATCH pattern: Return"},
        Failure{"MATCH (`a b`)", "Unexpected token in MATCH pattern: Identifier(\"a b\")"},
        Failure{"MATCH (a)-[a]->(b)",
                "Variable `a` already names a node and cannot name a relationship"},
        Failure{"MATCH p = (a)-[r*]->(b), (p)",
                "Variable `p` already names a path and cannot name a node"},
        Failure{"CREATE (a)-[r:R]->(b), (r)",
                "Variable `r` already names a relationship and cannot name a node"},
        Failure{"MERGE (a)-[a:R]->(b)",
                "Variable `a` already names a node and cannot name a relationship"},
        Failure{"MATCH (a b)",
                "Pattern parse error: Syntax error: expected ')', but found 'identifier'. Check "
                "your pattern syntax."},
        Failure{"MATCH shortestPath((a)-[*]->(b))",
                "Pattern parse error: Syntax error: expected '(', but found 'identifier'. Check "
                "your pattern syntax."},
        Failure{"MATCH p = shortestPath((a)-[*]->(b) RETURN p", "Expected RParen, found Return"},
        // CREATE paths
        Failure{"CREATE (a)-->(b)", "Expected LBracket, found Dash"},
        Failure{"CREATE a", "Expected LParen, found Identifier(\"a\")"},
        Failure{"CREATE (a)-[:KNOWS]-(b)", "CREATE edges must have a direction (-> or <-)"},
        Failure{"CREATE (a)<-[:KNOWS]->(b)", "Cannot have both < and > in CREATE edge pattern"},
        Failure{"CREATE (a)-[r]->(b)", "CREATE requires a relationship type (e.g. [:KNOWS])"},
        Failure{"CREATE (a)-[KNOWS]->(b)", "CREATE requires a relationship type (e.g. [:KNOWS])"},
        Failure{"CREATE (a)-[", "CREATE requires a relationship type (e.g. [:KNOWS])"},
        Failure{"CREATE (a)-[:]->(b)", "Expected relationship type after ':'"},
        Failure{"CREATE (n:A:B)", "Expected RParen, found Colon"},
        Failure{"CREATE (n:)", "Expected label name after ':'"},
        Failure{"CREATE (n", "Expected RParen, but reached end of query"}));

// 600 UNIONs nest past the limit of 500 levels and are refused as a whole.
TEST(CypherClauses, UnionChainsDeeperThanTheLimitAreRefused) {
    std::string text = "RETURN 1";
    for (int i = 0; i < 600; ++i) text += " UNION RETURN 1";
    EXPECT_EQ(failure(text), "Query nested too deeply: more than 500 levels");
    std::string fine = "RETURN 1";
    // 400 levels of UNION ALL stay under the limit and must parse.
    for (int i = 0; i < 400; ++i) fine += " UNION ALL RETURN 1";
    const CypherQuery query = parse_cypher(fine);
    // Copying the 400-deep chain must give the same tree, checked through the debug text of both.
    const CypherQuery copy = query;
    EXPECT_EQ(debug_text(copy), debug_text(query));
}

// Exactly kMaxMatchPatterns patterns parse; one more is refused in MATCH and in OPTIONAL MATCH
// alike, and the message names 500.
TEST(CypherClauses, MatchPatternsPastTheLimitAreRefused) {
    std::string patterns = "(a0)";
    // Builds (a0) through (a{kMaxMatchPatterns-1}), each with a distinct name so no pattern reuses
    // a variable.
    for (size_t i = 1; i < kMaxMatchPatterns; ++i) patterns += ", (a" + std::to_string(i) + ")";
    const CypherQuery query = parse_cypher("OPTIONAL MATCH " + patterns + " RETURN 1");
    EXPECT_EQ(query.clauses[0].as<MatchClause>().patterns.size(), kMaxMatchPatterns);
    for (const char* clause : {"MATCH ", "OPTIONAL MATCH "}) {
        EXPECT_EQ(failure(clause + patterns + ", (b) RETURN 1"),
                  "Too many patterns in one MATCH: more than 500");
    }
}

}  // namespace
}  // namespace tw::cypher
