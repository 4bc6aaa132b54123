// The names a Cypher projection aggregates with.
#include <gtest/gtest.h>

#include "graph/cypher/parse/aggregates.h"

namespace tw::cypher {
namespace {

// Case folds for ASCII letters only, so the name with a u-umlaut is refused; longer, shorter and
// unlisted names and the empty string are refused too.
TEST(CypherAggregateNames, AnyAsciiCaseOfCyphersNamesOnly) {
    for (const char* yes :
         {"count", "COUNT", "Sum", "aVg", "mean", "Average", "MIN", "max", "std", "Collect"}) {
        EXPECT_TRUE(is_aggregate_name(yes)) << yes;
    }
    for (const char* no :
         {"median", "stdev", "stddev", "var", "variance", "co\u00fcnt", "counts", "coun", ""}) {
        EXPECT_FALSE(is_aggregate_name(no)) << no;
    }
}

}  // namespace
}  // namespace tw::cypher
