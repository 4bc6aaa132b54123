/*
 * Equals and NotEquals go through values_equal alone. The four ordering operators read one
 * compare_values result, so LessThanEq holds on Less or Equal. Any other operator fails with the
 * regular-expression message.
 */
#include "graph/cypher/executor/comparison.h"

#include "datatypes/value_compare.h"
#include "graph/cypher/executor/executor.h"

namespace tw::cypher {

bool cypher_compare(const Value& left, ComparisonOperator op, const Value& right) {
    if (op == ComparisonOperator::Equals) return values_equal(left, right);
    if (op == ComparisonOperator::NotEquals) return !values_equal(left, right);
    // An order that is none of Less, Equal or Greater makes all four ordering operators false.
    const Ordering order = compare_values(left, right);
    switch (op) {
        case ComparisonOperator::LessThan:
            return order == Ordering::Less;
        case ComparisonOperator::LessThanEq:
            return order == Ordering::Less || order == Ordering::Equal;
        case ComparisonOperator::GreaterThan:
            return order == Ordering::Greater;
        case ComparisonOperator::GreaterThanEq:
            return order == Ordering::Greater || order == Ordering::Equal;
        default:
            fail("Regular expression matching is not supported yet");
    }
}

}  // namespace tw::cypher
