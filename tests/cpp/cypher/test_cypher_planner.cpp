// The Cypher planner (WHERE push-down, OPTIONAL MATCH + count fusion), the
// EXPLAIN text and aggregate detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/dates.h"
#include "datatypes/value_ops.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"
#include "graph/cypher/plan/planner.h"
#include "graph/cypher/plan/query_plan_text.h"
#include "graph/cypher/plan/tree_debug_text.h"
#include "graph/pattern/pattern_matcher.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using test::B;
using test::F;
using test::I;
using test::S;

// Parses, then optimizes against a function-local static empty graph, so the result depends only
// on the text and params.
CypherQuery planned(std::string_view text, const TextMap<Value>& params = {}) {
    static const DirGraph empty;
    CypherQuery query = parse_cypher(text);
    optimize_query(query, empty, params);
    return query;
}

// Produces the plan text whether or not the query starts with EXPLAIN. Several cases below omit it
// and still expect the full plan.
std::string explain(std::string_view text) {
    return format_query_plan(planned(text));
}

// ---------------------------------------------------------------------------
// EXPLAIN text

struct Plan {
    // The query to plan.
    const char* query;
    // The exact expected output of format_query_plan.
    const char* text;
};

class ExplainText : public testing::TestWithParam<Plan> {};

TEST_P(ExplainText, Steps) {
    // The query is printed on failure because instantiated cases are otherwise only numbered.
    EXPECT_EQ(explain(GetParam().query), GetParam().text) << GetParam().query;
}

// The cases show push-down through the printed steps. n.city = 'A' moves into the node pattern and
// leaves no Filter step, while n.age > 3 stays as Filter. Labels from every pattern of a MATCH are
// listed together. Steps are numbered across all clauses, with the UNION step last.
INSTANTIATE_TEST_SUITE_P(
    Cypher, ExplainText,
    testing::Values(
        Plan{"EXPLAIN MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a.name, count(b) AS c",
             "Query Plan:\n  1. NodeScan (MATCH) :Person, :Person\n  2. Projection (RETURN) "
             "[a.name, c]"},
        Plan{"EXPLAIN MATCH (n:Person) WHERE n.city = 'A' RETURN n",
             "Query Plan:\n  1. NodeScan (MATCH) :Person\n  2. Projection (RETURN) [n]"},
        Plan{"EXPLAIN MATCH (n:Person) WHERE n.age > 3 RETURN n",
             "Query Plan:\n  1. NodeScan (MATCH) :Person\n  2. Filter (WHERE)\n  3. Projection "
             "(RETURN) [n]"},
        Plan{"EXPLAIN MATCH p = shortestPath((a)-[:R*..5]->(b)) RETURN p",
             "Query Plan:\n  1. ShortestPathScan (MATCH shortestPath)\n  2. Projection (RETURN) "
             "[p]"},
        Plan{"MATCH (n), (:A)-[]->(m:B) RETURN n",
             "Query Plan:\n  1. NodeScan (MATCH) :A, :B\n  2. Projection (RETURN) [n]"},
        Plan{"MATCH (n) RETURN n",
             "Query Plan:\n  1. NodeScan (MATCH)\n  2. Projection (RETURN) [n]"},
        Plan{"MATCH (c:City) WITH c.name AS name, count(*) AS n RETURN name",
             "Query Plan:\n  1. NodeScan (MATCH) :City\n  2. Aggregate (WITH) group=[c.name] "
             "aggs=[n]\n  3. Projection (RETURN) [name]"},
        Plan{"WITH c, collect(c.x) WITH count(*) AS n WITH c",
             "Query Plan:\n  1. Aggregate (WITH) group=[c] aggs=[collect(c.x)]\n  2. Aggregate "
             "(WITH) group=[] aggs=[n]\n  3. Projection (WITH)"},
        Plan{"RETURN count(DISTINCT n.name), n.x + 1, 'x', coalesce(n.a, 0), *, null, $p",
             "Query Plan:\n  1. Projection (RETURN) [count(DISTINCT n.name), "
             "Add(PropertyAccess { variable: \"n\", property: \"x\" }, Literal(Int64(1))), "
             "String(\"x\"), coalesce(n.a, Int64(0)), *, Null, Parameter(\"p\")]"},
        Plan{"EXPLAIN MATCH (p) OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(f) AS k RETURN p, k",
             "Query Plan:\n  1. NodeScan (MATCH)\n  2. FusedOptionalMatchAggregate (optimized "
             "OPTIONAL MATCH + count)\n  3. Projection (RETURN) [p, k]\nOptimizations: "
             "optional_match_fusion=1"},
        Plan{"OPTIONAL MATCH (p:P) WITH p OPTIONAL MATCH (p)-[]->(f:F) RETURN p",
             "Query Plan:\n  1. OptionalExpand (OPTIONAL MATCH) :P\n  2. Projection (WITH)\n  3. "
             "OptionalExpand (OPTIONAL MATCH) :F\n  4. Projection (RETURN) [p]"},
        Plan{"MATCH (n) DETACH DELETE n DELETE n",
             "Query Plan:\n  1. NodeScan (MATCH)\n  2. DetachDelete (DETACH DELETE)\n  3. Delete "
             "(DELETE)"},
        Plan{"UNWIND [1] AS x CREATE (n) SET n.x = x REMOVE n.y MERGE (m) ORDER BY x SKIP 1 "
             "LIMIT 1 RETURN x UNION RETURN 1",
             "Query Plan:\n  1. Unwind (UNWIND)\n  2. Create (CREATE)\n  3. Mutate (SET)\n  4. "
             "Remove (REMOVE)\n  5. Merge (MERGE)\n  6. Sort (ORDER BY)\n  7. Skip (SKIP)\n  8. "
             "Limit (LIMIT)\n  9. Projection (RETURN) [x]\n  10. Union (UNION)"}));

// ---------------------------------------------------------------------------
// Aggregate detection

TEST(CypherAggregates, WhereProjectionsLookForThem) {
    // Parses only an additive expression and asks whether an aggregate appears where it makes the
    // projection aggregating.
    const auto aggregates = [](std::string_view text) {
        CypherParser parser(tokenize_cypher(text));
        return contains_aggregate(parser.parse_additive());
    };
    // Aggregates are found whatever their case, under unary minus, arithmetic or indexing, in CASE
    // result branches, and in a comprehension's source or projection.
    for (const char* yes :
         {"COUNT(x)", "sum(x) / 2", "-Avg(x)", "mean(x)[0]", "x[collect(y)]", "1 - StD(x)",
          "CASE WHEN a THEN max(x) END", "CASE WHEN a THEN 1 ELSE min(x) END",
          "[y IN collect(x) | y]", "[y IN xs | average(y)]"}) {
        EXPECT_TRUE(aggregates(yes)) << yes;
    }
    // Aggregates are not counted inside a list literal, as another function's argument, in a CASE
    // subject or WHEN condition, or in a comprehension's WHERE. A similar name (counts), a string,
    // a parameter, a property and * are not counted either.
    for (const char* no : {"[count(x)]", "toUpper(collect(x))", "size(collect(x))",
                           "CASE count(x) WHEN 1 THEN 0 END", "CASE WHEN count(x) > 1 THEN 0 END",
                           "[y IN xs WHERE count(y) > 1]", "counts(x)", "x", "n.count", "$count",
                           "*", "'count(x)'"}) {
        EXPECT_FALSE(aggregates(no)) << no;
    }
}

// ---------------------------------------------------------------------------
// Push-down: what moves where

// Each MATCH as the property tests of its node patterns, then each WHERE.
std::string rewritten(std::string_view text, const TextMap<Value>& params = {}) {
    // Produces text such as "MATCH n{city=String(\"Oslo\");} | other". A node without a variable
    // prints as "_". Nodes without a property map add nothing, so a MATCH with nothing pushed
    // prints just "MATCH". OPTIONAL MATCH also prints as "MATCH".
    const CypherQuery query = planned(text, params);
    std::string out;
    for (const Clause& clause : query.clauses) {
        if (!out.empty()) out += " | ";
        if (clause.kind == ClauseKind::Where) {
            // A WHERE clause holds a Predicate, printed here in its debug form.
            out += "WHERE " + debug_text(clause.as<Predicate>());
            continue;
        }
        if (clause.kind != ClauseKind::Match && clause.kind != ClauseKind::OptionalMatch) {
            out += "other";
            continue;
        }
        out += "MATCH";
        for (const Pattern& pattern : clause.as<MatchClause>().patterns) {
            for (const PatternElement& element : pattern.elements) {
                const auto* node = std::get_if<NodePattern>(&element);
                // Edge elements and nodes without a property map are skipped.
                if (!node || !node->properties) continue;
                out += " " + node->variable.value_or("_") + "{";
                for (const auto& [key, matcher] : *node->properties) {
                    out += key + "=" + tw::debug_text(matcher.value) + ";";
                }
                out += "}";
            }
        }
    }
    return out;
}

TEST(CypherPushDown, TextAndBooleanEqualitiesMoveIntoTheFirstNodePattern) {
    // Equalities with a text or boolean value move into the node's property tests whichever side
    // the property is on and whatever the AND order. A comparison like n.age > 30 stays behind as
    // the remaining WHERE.
    EXPECT_EQ(rewritten("MATCH (n:Person) WHERE n.city = 'Oslo' RETURN n"),
              "MATCH n{city=String(\"Oslo\");} | other");
    EXPECT_EQ(rewritten("MATCH (n) WHERE 'Oslo' = n.city AND n.ok = false"),
              "MATCH n{city=String(\"Oslo\");ok=Boolean(false);}");
    EXPECT_EQ(rewritten("MATCH (n) WHERE n.city = 'A' AND n.age > 30"),
              "MATCH n{city=String(\"A\");} | WHERE Comparison { left: PropertyAccess { variable: "
              "\"n\", property: \"age\" }, operator: GreaterThan, right: Literal(Int64(30)) }");
    EXPECT_EQ(rewritten("MATCH (n) WHERE n.age > 30 AND n.city = 'A'"),
              "MATCH n{city=String(\"A\");} | WHERE Comparison { left: PropertyAccess { variable: "
              "\"n\", property: \"age\" }, operator: GreaterThan, right: Literal(Int64(30)) }");
    // b appears in both patterns, yet only one node pattern receives the test, so it is checked
    // once.
    EXPECT_EQ(rewritten("MATCH (a)-[:R]->(b), (b)-[:S]->(c) WHERE b.city = 'x'"),
              "MATCH b{city=String(\"x\");}");
    // A second WHERE right after a removed one is examined too.
    EXPECT_EQ(rewritten("MATCH (n) WHERE n.a = 'x' WHERE n.b = 'y' RETURN n"),
              "MATCH n{a=String(\"x\");b=String(\"y\");} | other");
    TextMap<Value> params;
    params.emplace("city", S("Oslo"));
    params.emplace("age", I(30));
    // Parameters are resolved at planning time. The string $city moves, but the integer $age stays
    // in WHERE, just as an integer literal would.
    EXPECT_EQ(
        rewritten("MATCH (n) WHERE n.city = $city AND n.age = $age", params),
        "MATCH n{city=String(\"Oslo\");} | WHERE Comparison { left: PropertyAccess { "
        "variable: \"n\", property: \"age\" }, operator: Equals, right: Parameter(\"age\") }");
}

TEST(CypherPushDown, WhatStaysInTheWhere) {
    // For each query here, the WHERE survives whole and no node pattern gains a property test.
    const char* kept[] = {
        // Other shapes and operators.
        "MATCH (n) WHERE n.name = 'A' OR n.name = 'B'",
        "MATCH (n) WHERE NOT n.city = 'A'",
        "MATCH (n) WHERE n.city <> 'A'",
        "MATCH (a)-[r]->(b) WHERE r.since = 'x'",
        "MATCH p = (a)-[]->(b) WHERE p.x = 'x'",
        "MATCH (a), (b) WHERE a.x = b.y",
        "MATCH (n) WHERE n.x = $missing",
        // Values the matcher would test differently from WHERE.
        "MATCH (n) WHERE n.x = 1",
        "MATCH (n) WHERE n.x = 1.5",
        "MATCH (n) WHERE n.x = null",
        // Names that WHERE reads as the node's own fields.
        "MATCH (n) WHERE n.id = 'a'",
        "MATCH (n) WHERE n.name = 'a'",
        "MATCH (n) WHERE n.title = 'a'",
        "MATCH (n) WHERE n.type = 'a'",
        "MATCH (n) WHERE n.label = 'a'",
        "MATCH (n) WHERE n.node_type = 'a'",
    };
    for (const char* query : kept) {
        const std::string shape = rewritten(query);
        // 14 is the length of "MATCH | WHERE ": a bare MATCH followed by a surviving WHERE.
        EXPECT_EQ(shape.substr(0, 14), "MATCH | WHERE ") << query;
    }
    // With a WITH in between, the WHERE follows the WITH rather than the MATCH and is not pushed.
    // rewritten prints the WITH as "other", and the WHERE is not printed as a separate clause.
    EXPECT_EQ(rewritten("MATCH (n) WITH n WHERE n.x = 'a'"), "MATCH | other");
    // A WHERE after OPTIONAL MATCH stays, and rewritten prints the OPTIONAL MATCH as "MATCH".
    EXPECT_EQ(rewritten("OPTIONAL MATCH (n) WHERE n.x = 'a'").substr(0, 24),
              "MATCH | WHERE Comparison");
    // The union's right-hand query is not rewritten.
    const CypherQuery query =
        planned("MATCH (n) WHERE n.x = 'a' RETURN n UNION MATCH (m) WHERE m.x = 'a' RETURN m");
    // The three clauses are MATCH, RETURN and UNION; the left WHERE has been removed. In the
    // union's nested query, the WHERE is still at index 1.
    ASSERT_EQ(query.clauses.size(), 3u);
    EXPECT_EQ(query.clauses[2].as<UnionClause>().query->clauses[1].kind, ClauseKind::Where);
}

TEST(CypherPushDown, APropertyTestedAlreadyKeepsBothConditions) {
    // An existing test on the same property is not overwritten. The second equality stays in
    // WHERE, so the contradictory pair still matches nothing.
    EXPECT_EQ(rewritten("MATCH (n {city: 'a'}) WHERE n.city = 'b'"),
              "MATCH n{city=String(\"a\");} | WHERE Comparison { left: PropertyAccess { variable: "
              "\"n\", property: \"city\" }, operator: Equals, right: Literal(String(\"b\")) }");
    EXPECT_EQ(rewritten("MATCH (n) WHERE n.city = 'a' AND n.city = 'b'"),
              "MATCH n{city=String(\"a\");} | WHERE Comparison { left: PropertyAccess { variable: "
              "\"n\", property: \"city\" }, operator: Equals, right: Literal(String(\"b\")) }");
}

// The rewritten query must find exactly the rows the written one finds. The
// WHERE side is judged by an oracle that reads a node property the way the
// Cypher WHERE does (id, name and title, type, label and node_type name the
// node's own fields; a missing property is null) and compares with
// values_equal; the node pattern side by the pattern matcher itself.
class PushDownResults : public testing::Test {
  protected:
    // The graph built in SetUp; optimize_query plans against it.
    DirGraph g;
    // Parameters that both the planner and the matcher resolve.
    TextMap<Value> params;

    // Builds five nodes: a, b and c of type P, d and e of type Q, with R edges a→b, b→c, d→a and
    // e→a. The values are chosen to separate the two ways of reading properties: Int 2 against
    // Float 2.0, id Int 1 against String "1", and a unique id and an Int title on e. a has
    // properties named type and label, and b a property named name, which WHERE shadows with the
    // node's own fields. c has the title "Oslo".
    void SetUp() override {
        const NameId p = g.intern("P");
        const NameId q = g.intern("Q");
        // Creates a node from its id, its title, the name of its type and its property list.
        const auto node = [&](NameId type, Value id, Value title, PropertyList props) {
            return g.add_node(
                NodeData{std::move(id), std::move(title), g.name(type), std::move(props)});
        };
        const NodeIndex a = node(p, I(1), S("A"),
                                 {{"city", S("Oslo")},
                                  {"n", I(2)},
                                  {"f", F(2.0)},
                                  {"flag", B(true)},
                                  {"type", S("X")},
                                  {"label", S("L")},
                                  {"d", Value::date(*parse_iso_date("2024-01-31"))}});
        const NodeIndex b =
            node(p, I(2), S("B"),
                 {{"city", S("Bergen")}, {"n", F(2.0)}, {"flag", B(false)}, {"name", S("Oslo")}});
        const NodeIndex c = node(p, I(3), S("Oslo"), {});
        const NodeIndex d = node(q, S("1"), S("C"), {{"city", S("Oslo")}, {"n", I(0)}});
        const NodeIndex e = node(q, Value::unique_id(0), I(7), {{"title", S("T")}});
        const NameId r = g.intern("R");
        g.connection_types.insert(r);
        g.add_edge(a, b, r);
        g.add_edge(b, c, r);
        g.add_edge(d, a, r);
        g.add_edge(e, a, r);
        params.emplace("oslo", S("Oslo"));
        params.emplace("two", I(2));
        params.emplace("yes", B(true));
    }

    // The oracle's view of n.property. For node a, "type" gives "P" rather than its property "X",
    // and a property the node lacks gives null.
    Value where_reads(NodeIndex n, const std::string& property) const {
        if (property == "id") return g.node_id(n);
        if (property == "name" || property == "title") return g.node_title(n);
        if (property == "type" || property == "label" || property == "node_type") {
            return S(g.node_type_name(n));
        }
        const Value* value = g.node_property(n, property);
        return value ? *value : Value::null();
    }

    // The side of a comparison that is not the property must be a literal or a parameter.
    // params.at throws for an unknown name.
    Value value_of(const Expression& e) const {
        if (const auto* literal = e.get_if<expr::Literal>()) return literal->value;
        return params.at(e.get_if<expr::Parameter>()->name);
    }

    // The oracle handles AND-chains of property equalities only.
    bool holds(const Predicate& p, const std::vector<std::string>& variables,
               const std::vector<NodeIndex>& nodes) const {
        // AND recurses into both sides. Every other predicate is taken to be a Comparison with a
        // PropertyAccess on one side, which is swapped to the left when needed.
        if (const auto* both = p.get_if<pred::And>()) {
            return holds(*both->left, variables, nodes) && holds(*both->right, variables, nodes);
        }
        const auto& comparison = *p.get_if<pred::Comparison>();
        const Expression* access = &comparison.left;
        const Expression* other = &comparison.right;
        if (!access->get_if<expr::PropertyAccess>()) std::swap(access, other);
        const auto& property = *access->get_if<expr::PropertyAccess>();
        // The variable's position in the match's variable list selects the bound node at the same
        // position.
        const size_t at =
            std::find(variables.begin(), variables.end(), property.variable) - variables.begin();
        return values_equal(where_reads(nodes.at(at), property.property), value_of(*other));
    }

    // The sorted node tuples of the first MATCH, filtered by the WHERE
    // after it when there is one.
    std::vector<std::vector<NodeIndex>> rows(const CypherQuery& query) const {
        // Matches the first pattern of the first clause and keeps each tuple of bound nodes. These
        // queries have no RETURN, so clauses[1] is the remaining WHERE when one exists, and when
        // the whole WHERE was pushed there is no filter. Sorting makes the comparison independent
        // of match order.
        const Pattern& pattern = query.clauses[0].as<MatchClause>().patterns.at(0);
        PatternMatchOptions options;
        options.params = &params;
        PatternMatcher matcher(g, pattern, options);
        std::vector<std::vector<NodeIndex>> out;
        matcher.run([&](const PatternMatch& match) {
            std::vector<NodeIndex> nodes;
            // Bindings and variables are paired by position.
            for (const MatchBinding& binding : match.bindings) nodes.push_back(binding.node);
            const std::vector<std::string> names(match.variables.begin(), match.variables.end());
            if (query.clauses.size() < 2 || holds(query.clauses[1].as<Predicate>(), names, nodes)) {
                out.push_back(std::move(nodes));
            }
            return true;
        });
        // Duplicate tuples are kept, so the row counts must agree too.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PushDownResults, RewrittenQueriesFindTheSameRows) {
    // The cases aim at the edges of push-down: integer against float, id and title reads, type
    // shadowing, dates compared with strings, contradictions, multi-hop and variable-length
    // patterns. Whatever the planner moves, the results must stay the same.
    const char* queries[] = {
        "MATCH (n) WHERE n.city = 'Oslo'",
        "MATCH (n:P) WHERE 'Oslo' = n.city",
        "MATCH (n) WHERE n.city = $oslo",
        "MATCH (n) WHERE n.flag = true",
        "MATCH (n) WHERE n.flag = $yes AND n.city = 'Oslo'",
        "MATCH (n) WHERE n.flag = false",
        "MATCH (n) WHERE n.n = 2",
        "MATCH (n) WHERE n.f = 2",
        "MATCH (n) WHERE n.n = 2.0",
        "MATCH (n) WHERE n.n = $two",
        "MATCH (n) WHERE n.missing = null",
        "MATCH (n) WHERE n.id = 0",
        "MATCH (n) WHERE n.id = 1",
        "MATCH (n) WHERE n.id = '1'",
        "MATCH (n) WHERE n.name = 'Oslo'",
        "MATCH (n) WHERE n.title = 'T'",
        "MATCH (n) WHERE n.title = 7",
        "MATCH (n) WHERE n.type = 'P'",
        "MATCH (n) WHERE n.type = 'X'",
        "MATCH (n) WHERE n.label = 'Q'",
        "MATCH (n) WHERE n.node_type = 'Q'",
        "MATCH (n) WHERE n.d = '2024-01-31'",
        "MATCH (n) WHERE n.city = 'Oslo' AND n.n = 0",
        "MATCH (n {city: 'Oslo'}) WHERE n.city = 'Bergen'",
        "MATCH (n) WHERE n.city = 'Oslo' AND n.city = 'Bergen'",
        "MATCH (a)-[:R]->(b) WHERE b.city = 'Bergen' AND a.flag = true",
        "MATCH (a)-[:R]->(b)-[:R]->(a2) WHERE b.city = 'Bergen' AND a2.city = 'Oslo'",
        "MATCH (a)-[:R*1..3]->(b) WHERE b.city = 'Oslo'",
    };
    for (const char* text : queries) {
        // Each query is parsed twice and only one copy is optimized, against the real graph and
        // params.
        const CypherQuery written = parse_cypher(text);
        CypherQuery rewritten = parse_cypher(text);
        optimize_query(rewritten, g, params);
        // For the written query, the oracle judges the whole WHERE. For the rewritten query, the
        // matcher applies the pushed tests and the oracle judges only what stayed.
        EXPECT_EQ(rows(rewritten), rows(written)) << text;
    }
}

// ---------------------------------------------------------------------------
// OPTIONAL MATCH + count fusion

TEST(CypherFusion, CountingWithsFuseAndOthersDoNot) {
    // Builds "MATCH (p) <optional match> <with>" and reports whether clause 1 became the fused
    // clause.
    const auto fused = [](std::string_view optional_match, std::string_view with) {
        const CypherQuery query =
            planned("MATCH (p) " + std::string(optional_match) + " " + std::string(with));
        return query.clauses[1].kind == ClauseKind::FusedOptionalMatchAggregate;
    };
    const std::string knows = "OPTIONAL MATCH (p)-[:KNOWS]->(f)";
    // Fusion accepts count of any pattern variable or of *, in any position and case, together
    // with a plain grouping variable. DISTINCT and a trailing WHERE do not prevent it.
    for (const char* yes :
         {"WITH p, count(f) AS friends", "WITH count(f)", "WITH p, COUNT(*)",
          "WITH count(*) AS n, p", "WITH DISTINCT p, count(f) WHERE p.x > 1", "WITH p, count(p)"}) {
        EXPECT_TRUE(fused(knows, yes)) << yes;
    }
    // A count that needs more than the number of matches, an item that is
    // neither, or a grouping variable bound to an edge or a path by the
    // pattern: the two clauses run as written.
    for (const char* no :
         {"WITH p, count(f), sum(f.age)", "WITH p", "WITH p.name, count(f)", "WITH p, count(f) + 1",
          "RETURN p, count(f)", "WITH p, counts(f)", "WITH p, COUNT(DISTINCT f)",
          "WITH p, count(f.age)", "WITH p, count()", "WITH p, count(f, p)"}) {
        // Among the rejected forms are a second aggregate, a property as grouping key, arithmetic
        // on the count, RETURN instead of WITH, counts, DISTINCT or property arguments, and zero
        // or two arguments.
        EXPECT_FALSE(fused(knows, no)) << no;
    }
    // Grouping by an edge variable prevents fusion, with or without a variable length. Counting
    // the edge is allowed, and a named path prevents fusion.
    EXPECT_FALSE(fused("OPTIONAL MATCH (p)-[r:KNOWS]->(f)", "WITH r, count(f)"));
    EXPECT_FALSE(fused("OPTIONAL MATCH (p)-[r:KNOWS*1..2]->(f)", "WITH r, count(f)"));
    EXPECT_TRUE(fused("OPTIONAL MATCH (p)-[r:KNOWS]->(f)", "WITH p, count(r)"));
    EXPECT_FALSE(fused("OPTIONAL MATCH q = (p)-[:KNOWS]->(f)", "WITH p, count(f)"));
    // A plain MATCH followed by a counting WITH is not fused.
    EXPECT_FALSE(planned("MATCH (p)-[]->(f) WITH p, count(f)").clauses[0].kind ==
                 ClauseKind::FusedOptionalMatchAggregate);
    // The first clause matches like MATCH, which the fused clause does not.
    EXPECT_EQ(planned("OPTIONAL MATCH (p)-[]->(f) WITH p, count(f)").clauses[0].kind,
              ClauseKind::OptionalMatch);
}

TEST(CypherFusion, TheFusedClauseKeepsBothClausesWhole) {
    // The clauses after planning are MATCH, fused, fused and RETURN. The first fused clause keeps
    // the WITH's DISTINCT, its alias and its WHERE.
    const CypherQuery query = planned(
        "MATCH (x) OPTIONAL MATCH (a)-[]->(b) WITH DISTINCT a, count(b) AS k WHERE k > 1 "
        "OPTIONAL MATCH (a)-[]->(c) WITH a, count(c) RETURN a");
    ASSERT_EQ(query.clauses.size(), 4u);
    const auto& first = query.clauses[1].as<FusedOptionalMatchAggregate>();
    EXPECT_EQ(first.match_clause.patterns.size(), 1u);
    EXPECT_TRUE(first.with_clause.distinct);
    EXPECT_EQ(first.with_clause.items.at(1).alias, "k");
    ASSERT_TRUE(first.with_clause.where_clause.has_value());
    EXPECT_EQ(query.clauses[2].kind, ClauseKind::FusedOptionalMatchAggregate);
    // The last line of the plan text counts the fusions; here there are 2.
    EXPECT_EQ(format_query_plan(query).substr(format_query_plan(query).rfind('\n') + 1),
              "Optimizations: optional_match_fusion=2");
}

}  // namespace
}  // namespace tw::cypher
