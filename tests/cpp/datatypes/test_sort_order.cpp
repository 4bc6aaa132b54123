// compare_for_sort: the order sorts put values in. Kinds rank Null <
// Boolean < number < String < DateTime, a NaN is the largest number, and
// over every value the order is a strict weak ordering, as every sort that
// uses it requires.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/dates.h"
#include "datatypes/value_compare.h"
#include "datatypes/value_text.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

// Date Value from a civil date; it dereferences without checking, so only dates that exist may go
// in.
Value D(int32_t year, unsigned month, unsigned day) {
    return Value::date(*days_from_civil(year, month, day));
}

// 2^53 is where doubles stop holding every integer, and 2^63 is one past INT64_MAX; both are exact
// doubles.
constexpr double kTwoTo53 = 9007199254740992.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

// For sorting, every NaN acts as one value above +inf and above any integer, and a NaN of either
// sign ties with another NaN.
TEST(CompareForSort, NanIsTheLargestNumber) {
    EXPECT_EQ(compare_for_sort(F(kNaN), F(kInf)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(kInf), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(kNaN), F(-kNaN)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(F(kNaN), F(kNaN)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(I(INT64_MAX), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(kNaN), U(UINT32_MAX)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(-kInf), F(kNaN)), Ordering::Less);
}

// Absent sorts with Null. Any text sorts below any date, even a byte that is not UTF-8 against
// year 1, and a text that reads as a date stays a text, below the epoch date.
TEST(CompareForSort, KindsRankNullBooleansNumbersTextsDates) {
    // Each pair: a value, and one that sorts after it.
    const std::vector<std::pair<Value, Value>> pairs{{Null(), B(false)},
                                                     {Value::absent(), B(false)},
                                                     {Null(), F(-kInf)},
                                                     {B(true), F(-kInf)},
                                                     {B(true), I(INT64_MIN)},
                                                     {F(kNaN), S("")},
                                                     {I(3), S("3")},
                                                     {F(kInf), S("-1")},
                                                     {S("\xff"), D(1, 1, 1)},
                                                     {S("a"), S("b")},
                                                     {S("2020-01-01"), D(1970, 1, 1)},
                                                     {B(false), B(true)},
                                                     {D(2020, 1, 1), D(2020, 1, 2)}};
    // Each pair is tested in both orders, so Greater must mirror Less.
    for (const auto& [first, second] : pairs) {
        EXPECT_EQ(compare_for_sort(first, second), Ordering::Less)
            << debug_text(first) << " " << debug_text(second);
        EXPECT_EQ(compare_for_sort(second, first), Ordering::Greater)
            << debug_text(first) << " " << debug_text(second);
    }
}

// The integer is compared exactly, not through its double: 2^53 + 1 sorts above the double 2^53,
// while 2^53 itself ties.
TEST(CompareForSort, NumbersCompareByExactValue) {
    // 2^53 + 1 rounds to 2^53 as a double, yet is larger.
    EXPECT_EQ(compare_for_sort(I(9007199254740993), F(kTwoTo53)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(kTwoTo53), I(9007199254740993)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(I(9007199254740992), F(kTwoTo53)), Ordering::Equal);
    // INT64_MAX is one below 2^63 and so Less, INT64_MIN equals -2^63 exactly, and -inf lies below
    // every integer.
    EXPECT_EQ(compare_for_sort(I(INT64_MAX), F(kTwoTo63)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(I(INT64_MIN), F(-kTwoTo63)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(I(INT64_MIN), F(-kInf)), Ordering::Greater);
    // Fractions fall on the right side of the integers next to them: 2.5 > 2, -2.5 < -2 and -2.5 >
    // -3.
    EXPECT_EQ(compare_for_sort(F(2.5), I(2)), Ordering::Greater);
    EXPECT_EQ(compare_for_sort(F(-2.5), I(-2)), Ordering::Less);
    EXPECT_EQ(compare_for_sort(F(-2.5), I(-3)), Ordering::Greater);
    // Both zeros tie with each other and with the integer 0; a UniqueId ties with the Int64 of the
    // same number.
    EXPECT_EQ(compare_for_sort(F(-0.0), I(0)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(F(-0.0), F(0.0)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(U(7), I(7)), Ordering::Equal);
    EXPECT_EQ(compare_for_sort(I(2), F(2.0)), Ordering::Equal);
}

TEST(CompareForSort, FiltersKeepCompareValues) {
    // Where a NaN matches nothing, kinds that do not compare stay unordered
    // and a text is read as a date.
    EXPECT_EQ(compare_values(F(kNaN), F(kInf)), Ordering::Unordered);
    EXPECT_EQ(compare_values(F(kNaN), F(kNaN)), Ordering::Unordered);
    // compare_for_sort puts I(3) below S("3") and S("2020-01-01") below every date; compare_values
    // leaves the first pair Unordered and reads the second text as 2 January, later than the 1st.
    EXPECT_EQ(compare_values(I(3), S("3")), Ordering::Unordered);
    EXPECT_EQ(compare_values(S("2020-01-02"), D(2020, 1, 1)), Ordering::Greater);
}

// A value of every kind and of the edges within each: "a before b" is
// irreflexive and transitive, so is "neither before the other", Equal
// answers exactly the latter, nothing is Unordered, and each pair answers
// the mirror of its reverse.
TEST(CompareForSort, IsAStrictWeakOrderingOverEveryKind) {
    // 53 values, with Null and NaN listed twice so that ties between separate but equal Values are
    // tested; the triple loop below runs 53^3 = 148877 times.
    const std::vector<Value> values{Null(),
                                    Value::absent(),
                                    B(false),
                                    B(true),
                                    F(kNaN),
                                    F(-kNaN),
                                    F(-kInf),
                                    F(kInf),
                                    F(-0.0),
                                    F(0.0),
                                    F(0.5),
                                    F(2.0),
                                    F(2.5),
                                    F(-1e-300),
                                    F(1e300),
                                    F(kTwoTo53),
                                    F(kTwoTo53 + 2),
                                    F(kTwoTo63),
                                    F(-kTwoTo63),
                                    I(-5),
                                    I(-1),
                                    I(0),
                                    I(2),
                                    I(9007199254740993),
                                    I(9007199254740992),
                                    I(INT64_MAX),
                                    I(INT64_MIN),
                                    U(0),
                                    U(2),
                                    U(7),
                                    U(UINT32_MAX),
                                    S(""),
                                    S("a"),
                                    S("b"),
                                    S("B"),
                                    S("\xc3\x9f"),
                                    S("2"),
                                    S("10"),
                                    S("nan"),
                                    S("true"),
                                    S("2020-01-01"),
                                    S("2020/01/01"),
                                    S("31-12-2019"),
                                    S("01/02/2020"),
                                    S("[1, 2]"),
                                    S("{a: 1}"),
                                    D(1970, 1, 1),
                                    D(2019, 12, 31),
                                    D(2020, 1, 1),
                                    D(2020, 1, 2),
                                    D(1, 1, 1),
                                    Null(),
                                    F(kNaN)};
    // Strict less-than, as a sort would use it.
    auto before = [](const Value& a, const Value& b) {
        return compare_for_sort(a, b) == Ordering::Less;
    };
    // Neither sorts before the other: the incomparability that a strict weak ordering needs to be
    // transitive.
    auto tied = [&](const Value& a, const Value& b) { return !before(a, b) && !before(b, a); };
    for (const Value& a : values) {
        EXPECT_FALSE(before(a, a)) << debug_text(a);
        for (const Value& b : values) {
            const Ordering ab = compare_for_sort(a, b);
            const Ordering ba = compare_for_sort(b, a);
            // compare_for_sort must never answer Unordered; ASSERT stops the test at the first
            // pair that does.
            ASSERT_NE(ab, Ordering::Unordered) << debug_text(a) << " " << debug_text(b);
            // The mirror check negates the int values, so it holds only if Equal is 0 and Less and
            // Greater are negatives of each other.
            EXPECT_EQ(static_cast<int>(ab), -static_cast<int>(ba))
                << debug_text(a) << " " << debug_text(b);
            // Equal must answer exactly the tied pairs, no more and no fewer.
            EXPECT_EQ(ab == Ordering::Equal, tied(a, b)) << debug_text(a) << " " << debug_text(b);
            for (const Value& c : values) {
                // Transitivity of before, over every triple of the list.
                if (before(a, b) && before(b, c)) {
                    EXPECT_TRUE(before(a, c))
                        << debug_text(a) << " " << debug_text(b) << " " << debug_text(c);
                }
                // Transitivity of ties: with NaNs, both zeros, and integers tied to floats, a
                // chain of ties must never end in a strict order.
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
