// Aggregate detection: which expressions the projections treat as
// aggregating.
#include <gtest/gtest.h>

#include <string_view>

#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"

namespace tw::cypher {
namespace {

TEST(CypherAggregates, WhereProjectionsLookForThem) {
    // Parses the text as one additive expression and asks whether an aggregate call sits anywhere
    // inside it.
    const auto aggregates = [](std::string_view text) {
        CypherParser parser(tokenize_cypher(text));
        return contains_aggregate(parser.parse_additive());
    };
    // An aggregate counts at any depth: under operators and indexes, in CASE branches, subjects
    // and tests, in list literals, in a comprehension's source or projection, and as an argument
    // to other functions.
    for (const char* yes :
         {"COUNT(x)", "sum(x) / 2", "-Avg(x)", "mean(x)[0]", "x[collect(y)]", "1 - StD(x)",
          "CASE WHEN a THEN max(x) END", "CASE WHEN a THEN 1 ELSE min(x) END",
          "[y IN collect(x) | y]", "[y IN xs | average(y)]", "[count(x)]", "toUpper(collect(x))",
          "size(collect(x))", "coalesce(max(x), 0)", "CASE count(x) WHEN 1 THEN 0 END",
          "CASE WHEN count(x) > 1 THEN 0 END", "CASE WHEN a IN [1, min(x)] THEN 0 END",
          "CASE WHEN NOT a STARTS WITH toString(count(*)) THEN 0 END"}) {
        EXPECT_TRUE(aggregates(yes)) << yes;
    }
    // A comprehension's filter decides per element, as WHERE does per row.
    for (const char* no :
         {"[y IN xs WHERE count(y) > 1]", "counts(x)", "x", "n.count", "$count", "*", "'count(x)'",
          "size(x)", "CASE WHEN EXISTS { (a)-[:R]->(b) } THEN 1 END"}) {
        // A longer name, a property or parameter called count, a quoted text, a star and an EXISTS
        // subquery do not aggregate.
        EXPECT_FALSE(aggregates(no)) << no;
    }
}

}  // namespace
}  // namespace tw::cypher
