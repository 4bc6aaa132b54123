/*
 * Evaluates one Cypher comparison operator on two values. Equality and inequality go straight to
 * values_equal. A regex match needs two strings and uses the cache when one is given. The four
 * ordering operators share a single compare_values call.
 */
#include "graph/cypher/execute/comparison.h"

#include "datatypes/value_compare.h"
#include "graph/cypher/execute/regex_cache.h"

namespace tw::cypher {

bool cypher_compare(const Value& left, ComparisonOperator op, const Value& right,
                    RegexCache* regexes) {
    switch (op) {
        case ComparisonOperator::Equals:
            return values_equal(left, right);
        case ComparisonOperator::NotEquals:
            return !values_equal(left, right);
        case ComparisonOperator::RegexMatch:
            // A regex match with a non-string on either side gives false, not an error.
            if (left.kind() != ValueKind::String || right.kind() != ValueKind::String) {
                return false;
            }
            // Without a cache, the pattern is run through regex_search_once.
            return regexes ? regexes->search(left.as_string(), right.as_string())
                           : regex_search_once(left.as_string(), right.as_string());
        default:
            break;
    }
    // Any Ordering other than Less, Equal or Greater makes all four ordering operators false.
    const Ordering order = compare_values(left, right);
    switch (op) {
        case ComparisonOperator::LessThan:
            return order == Ordering::Less;
        case ComparisonOperator::LessThanEq:
            return order == Ordering::Less || order == Ordering::Equal;
        case ComparisonOperator::GreaterThan:
            return order == Ordering::Greater;
        // Every operator not handled above reaches this branch.
        default:  // GreaterThanEq
            return order == Ordering::Greater || order == Ordering::Equal;
    }
}

}  // namespace tw::cypher
