// The EXPLAIN text of planned queries: one numbered step per clause.
#include <gtest/gtest.h>

#include <string>

#include "cypher/plan/planned_query.h"
#include "graph/cypher/plan/query_plan_text.h"

namespace tw::cypher {
namespace {

// Plans the text against an empty store through planned and renders the plan. Rows with and
// without an EXPLAIN prefix both give the full "Query Plan:" text.
std::string explain(std::string_view text) {
    return format_query_plan(planned(text));
}

// One table row: the query and its expected plan text, with steps separated by newlines.
struct Plan {
    const char* query;
    const char* text;
};

class ExplainText : public testing::TestWithParam<Plan> {};

TEST_P(ExplainText, Steps) {
    // The query is streamed after a mismatch so the failing row is named.
    EXPECT_EQ(explain(GetParam().query), GetParam().text) << GetParam().query;
}

// The rows expect one numbered step per clause, naming its operator and clause. MATCH lists its
// node labels in pattern order and leaves out unlabeled nodes. An equality with a text leaves no
// Filter step, while a comparison keeps one. A WITH that aggregates shows its grouping keys and
// aggregate aliases, or the call's text when unaliased. RETURN lists aliases or expression forms.
// A fused OPTIONAL MATCH with count adds a final Optimizations line, and UNION comes last as one
// step.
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

}  // namespace
}  // namespace tw::cypher
