// compare_for_sort: the order sorts put values in. A NaN is the largest
// number; over Null and the numbers the order is a strict weak ordering, as
// every sort that uses it requires.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datatypes/value_compare.h"
#include "datatypes/value_text.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

TEST(CompareForSort, NanIsTheLargestNumber) {
    EXPECT_EQ(compare_for_sort(F(kNaN), F(kInf)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(kInf), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(kNaN), F(-kNaN)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(F(kNaN), F(kNaN)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(I(INT64_MAX), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(kNaN), U(UINT32_MAX)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(-kInf), F(kNaN)), Ordering::Less);
}

TEST(CompareForSort, EverythingElseAsCompareValues) {
    // Null stays below a NaN; kinds that do not compare with numbers stay
    // unordered against a NaN too.
    EXPECT_EQ(compare_for_sort(Null(), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(kNaN), Null()), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(kNaN), S("x")), Ordering::Unordered);
    EXPECT_EQ(compare_for_sort(B(true), F(kNaN)), Ordering::Unordered);
    EXPECT_EQ(compare_for_sort(Value::date(3), F(kNaN)), Ordering::Unordered);
    EXPECT_EQ(compare_for_sort(S("a"), S("b")), Ordering::Less);
    EXPECT_EQ(compare_for_sort(I(3), S("3")), Ordering::Unordered);
    EXPECT_EQ(compare_for_sort(I(2), F(2.0)), Ordering::Equal);
    // Filters and WHERE keep the comparison in which a NaN matches nothing.
    EXPECT_EQ(compare_values(F(kNaN), F(kInf)), Ordering::Unordered);
    EXPECT_EQ(compare_values(F(kNaN), F(kNaN)), Ordering::Unordered);
}

// Over Null and numbers of every kind, NaNs among them: "a before b" is
// irreflexive and transitive, and so is "neither before the other", and each
// pair answers the mirror of its reverse.
TEST(CompareForSort, IsAStrictWeakOrderingOverNullAndNumbers) {
    const std::vector<Value> values{Null(),  F(kNaN),  I(-5),  U(2),    F(2.0),     I(2),  F(-kInf),
                                    F(kInf), F(-kNaN), F(0.5), F(-0.0), I(0),       U(0),  F(1e300),
                                    I(-1),   F(kNaN),  F(2.5), U(7),    F(-1e-300), Null()};
    auto before = [](const Value& a, const Value& b) {
        return compare_for_sort(a, b) == Ordering::Less;
    };
    auto tied = [&](const Value& a, const Value& b) { return !before(a, b) && !before(b, a); };
    for (const Value& a : values) {
        EXPECT_FALSE(before(a, a)) << debug_text(a);
        for (const Value& b : values) {
            const Ordering ab = compare_for_sort(a, b);
            const Ordering ba = compare_for_sort(b, a);
            ASSERT_NE(ab, Ordering::Unordered) << debug_text(a) << " " << debug_text(b);
            EXPECT_EQ(static_cast<int>(ab), -static_cast<int>(ba))
                << debug_text(a) << " " << debug_text(b);
            for (const Value& c : values) {
                if (before(a, b) && before(b, c)) {
                    EXPECT_TRUE(before(a, c))
                        << debug_text(a) << " " << debug_text(b) << " " << debug_text(c);
                }
                if (tied(a, b) && tied(b, c)) {
                    EXPECT_TRUE(tied(a, c))
                        << debug_text(a) << " " << debug_text(b) << " " << debug_text(c);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tw
