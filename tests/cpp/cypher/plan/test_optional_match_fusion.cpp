// Planning fuses an OPTIONAL MATCH with the WITH that counts its matches
// into one clause, in every branch of a UNION, and leaves every other pair
// as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        "MATCH (a) OPTIONAL MATCH (a)-[]->(b) WITH DISTINCT a, count(b) AS k WHERE k > 1 "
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

TEST(CypherFusion, AGroupingNodeOfThePatternFusesOnlyWhenTheRowsHoldIt) {
    const auto fused = [](std::string_view before) {
        const CypherQuery query =
            planned(std::string(before) + " OPTIONAL MATCH (p)-[]->(f) WITH p, f, count(*)");
        return query.clauses.at(query.clauses.size() - 1).kind ==
               ClauseKind::FusedOptionalMatchAggregate;
    };
    EXPECT_TRUE(fused("MATCH (p), (f)"));
    EXPECT_TRUE(fused("MATCH (p), (f) WITH p, f"));
    EXPECT_TRUE(fused("MATCH (p), (f) WITH p, f, count(*) AS k"));
    EXPECT_FALSE(fused("MATCH (p)"));
    EXPECT_FALSE(fused("MATCH (p), (f) WITH p, count(*) AS k"));
    EXPECT_FALSE(fused("MATCH (p) UNWIND [1] AS f"));
    EXPECT_FALSE(fused("MATCH (p)-[f]->()"));
}

TEST(CypherFusion, EveryUnionBranchFusesAsItWouldAlone) {
    const std::string branch =
        "MATCH (p) OPTIONAL MATCH (p)-[]->(f) WITH p, count(*) AS c RETURN c";
    const CypherQuery query = planned("RETURN 1 AS c UNION " + branch +
                                      " UNION ALL OPTIONAL MATCH (p)-[]->(f) WITH p, "
                                      "count(*) AS c RETURN c UNION " +
                                      branch);
    std::vector<ClauseKind> second_clauses;
    const CypherQuery* at = &query;
    for (size_t branches = 0; branches < 3; ++branches) {
        at = &*at->clauses.back().as<UnionClause>().query;
        second_clauses.push_back(at->clauses.at(1).kind);
    }
    // The third branch starts with its OPTIONAL MATCH, which matches like MATCH there.
    EXPECT_EQ(second_clauses,
              (std::vector<ClauseKind>{ClauseKind::FusedOptionalMatchAggregate, ClauseKind::With,
                                       ClauseKind::FusedOptionalMatchAggregate}));
    EXPECT_EQ(format_query_plan(query).substr(format_query_plan(query).rfind('\n') + 1),
              "Optimizations: optional_match_fusion=2");
}

}  // namespace
}  // namespace tw::cypher
