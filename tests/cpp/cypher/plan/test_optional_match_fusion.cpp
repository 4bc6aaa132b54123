// The planner fuses an OPTIONAL MATCH with the WITH that counts its matches
// into one clause, and leaves every other pair as written.
#include <gtest/gtest.h>

#include <string>

#include "cypher/plan/planned_query.h"
#include "graph/cypher/plan/query_plan_text.h"

namespace tw::cypher {
namespace {

TEST(CypherFusion, CountingWithsFuseAndOthersDoNot) {
    const auto fused = [](std::string_view optional_match, std::string_view with) {
        const CypherQuery query =
            planned("MATCH (p) " + std::string(optional_match) + " " + std::string(with));
        return query.clauses[1].kind == ClauseKind::FusedOptionalMatchAggregate;
    };
    const std::string knows = "OPTIONAL MATCH (p)-[:KNOWS]->(f)";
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
        EXPECT_FALSE(fused(knows, no)) << no;
    }
    EXPECT_FALSE(fused("OPTIONAL MATCH (p)-[r:KNOWS]->(f)", "WITH r, count(f)"));
    EXPECT_FALSE(fused("OPTIONAL MATCH (p)-[r:KNOWS*1..2]->(f)", "WITH r, count(f)"));
    EXPECT_TRUE(fused("OPTIONAL MATCH (p)-[r:KNOWS]->(f)", "WITH p, count(r)"));
    EXPECT_FALSE(fused("OPTIONAL MATCH q = (p)-[:KNOWS]->(f)", "WITH p, count(f)"));
    EXPECT_FALSE(planned("MATCH (p)-[]->(f) WITH p, count(f)").clauses[0].kind ==
                 ClauseKind::FusedOptionalMatchAggregate);
    // The first clause matches like MATCH, which the fused clause does not.
    EXPECT_EQ(planned("OPTIONAL MATCH (p)-[]->(f) WITH p, count(f)").clauses[0].kind,
              ClauseKind::OptionalMatch);
}

TEST(CypherFusion, TheFusedClauseKeepsBothClausesWhole) {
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
    EXPECT_EQ(format_query_plan(query).substr(format_query_plan(query).rfind('\n') + 1),
              "Optimizations: optional_match_fusion=2");
}

}  // namespace
}  // namespace tw::cypher
