// Unit tests of Value and the value operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "datatypes/column_store.h"
#include "datatypes/dates.h"
#include "datatypes/id_key.h"
#include "datatypes/value.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_ops.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

// Integer edges for the wrap-around, saturation and exact-range cases below.
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// Date Value from a civil date; .value() throws if the date does not exist, so only real dates go
// in.
Value D(int32_t y, unsigned m, unsigned d) {
    return Value::date(days_from_civil(y, m, d).value());
}
Value N() {
    return Value::null();
}

// Same kind and payload, NaN matching NaN (for checking operation results).
void ExpectSame(const Value& expected, const Value& actual) {
    // The kind is checked first, so a kind mismatch stops before the payload checks; ASSERT_EQ
    // returns from this helper, not from the calling test.
    ASSERT_EQ(expected.kind(), actual.kind())
        << debug_text(expected) << " vs " << debug_text(actual);
    // eq is false for any NaN, so a NaN result is matched by isnan alone.
    if (expected.kind() == ValueKind::Float64 && std::isnan(expected.as_float64())) {
        EXPECT_TRUE(std::isnan(actual.as_float64()));
        return;
    }
    // eq treats 0.0 and -0.0 as equal, so the sign bit is compared separately; this is what lets
    // the tests tell a -0.0 result from 0.0.
    if (expected.kind() == ValueKind::Float64) {
        EXPECT_EQ(std::signbit(expected.as_float64()), std::signbit(actual.as_float64()));
    }
    EXPECT_TRUE(expected.eq(actual)) << debug_text(expected) << " vs " << debug_text(actual);
}

// ---------------------------------------------------------------------------
// Layout, strings, lifetime

TEST(ValueBasics, SixteenBytesAndDefaultNull) {
    // The Value is pinned at 16 bytes, and a default-constructed one is Null.
    EXPECT_EQ(sizeof(Value), 16u);
    Value v;
    EXPECT_TRUE(v.is_null());
    EXPECT_EQ(v.kind(), ValueKind::Null);
    // Absent is its own state: it tests as absent, differs from Null under identical, yet prints
    // as "Null".
    EXPECT_TRUE(Value::absent().is_absent());
    // is_number holds for UniqueId, Int64 and Float64; numeric text and Booleans are not numbers.
    EXPECT_TRUE(I(1).is_number());
    EXPECT_TRUE(U(1).is_number());
    EXPECT_TRUE(F(1).is_number());
    EXPECT_FALSE(S("1").is_number());
    EXPECT_FALSE(B(true).is_number());
}

TEST(ValueBasics, KindNumbering) {
    // Pins the numeric value of each kind from 0 to 6, so reordering ValueKind fails this test.
    EXPECT_EQ(static_cast<int>(ValueKind::UniqueId), 0);
    EXPECT_EQ(static_cast<int>(ValueKind::Int64), 1);
    EXPECT_EQ(static_cast<int>(ValueKind::Float64), 2);
    EXPECT_EQ(static_cast<int>(ValueKind::String), 3);
    EXPECT_EQ(static_cast<int>(ValueKind::Boolean), 4);
    EXPECT_EQ(static_cast<int>(ValueKind::DateTime), 5);
    EXPECT_EQ(static_cast<int>(ValueKind::Null), 6);
}

TEST(ValueStrings, HoldBytesIncludingNulAndEmpty) {
    // An empty text is still a String, not Null, and embedded NUL bytes count in the size: "a\0b"
    // keeps all 3 bytes.
    Value e = S("");
    EXPECT_EQ(e.kind(), ValueKind::String);
    EXPECT_EQ(e.as_string(), "");
    std::string with_nul("a\0b", 3);
    Value v = S(with_nul);
    EXPECT_EQ(v.as_string().size(), 3u);
    EXPECT_EQ(v.as_string(), with_nul);
    Value u = S("h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(u.as_string(), "h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(ValueStrings, CopyAndMoveLifetime) {
    // The text is copied into the Value when it is built, so changing the source afterwards leaves
    // a with its x's.
    std::string source(1000, 'x');
    Value a = S(source);
    source.assign(1000, 'y');  // the Value owns its own bytes
    EXPECT_EQ(a.as_string(), std::string(1000, 'x'));

    Value b = a;  // copy shares the block
    EXPECT_TRUE(a.eq(b));
    // Same data pointer: the copy shares one block with a rather than duplicating the 1000 bytes.
    EXPECT_EQ(b.as_string().data(), a.as_string().data());

    Value c = std::move(a);  // move leaves Null behind
    EXPECT_TRUE(a.is_null());
    EXPECT_TRUE(c.eq(b));

    {
        // In this scope d and e take and drop holds on c's block; after the scope c must still
        // read its text.
        Value d = c;
        Value e;
        e = d;
        e = e;  // self-assignment keeps the text
        EXPECT_EQ(e.as_string(), std::string(1000, 'x'));
        e = I(5);  // releasing a reference
        EXPECT_EQ(e.as_int64(), 5);
    }
    EXPECT_EQ(c.as_string(), std::string(1000, 'x'));

    Value f = S("other");
    f = c;  // copy-assign over a string
    EXPECT_EQ(f.as_string(), c.as_string());
    Value g = S("third");
    g = std::move(f);  // move-assign over a string
    EXPECT_TRUE(f.is_null());
    EXPECT_EQ(g.as_string(), std::string(1000, 'x'));
    g = std::move(g);  // self-move is harmless
    // Dropping b and c leaves g as the block's only holder, and its text must survive that.
    b = Value();
    c = Value();
    EXPECT_EQ(g.as_string(), std::string(1000, 'x'));

    // Many copies in a container, then destroyed out of order.
    std::vector<Value> many(100, S("shared text"));
    // erase shifts the 40 later copies down over the erased slots, mixing assignment and
    // destruction of holders of one shared block.
    many.erase(many.begin() + 10, many.begin() + 60);
    for (const Value& v : many) EXPECT_EQ(v.as_string(), "shared text");
}

TEST(ValueStrings, FilledInPlaceWithinTheLimit) {
    int fills = 0;
    // string_filled allocates the given number of bytes and calls the fill with a pointer to write
    // exactly that many; the bytes may include NUL.
    const Value v = Value::string_filled(5, [&](char* bytes) {
        ++fills;
        std::memcpy(bytes, "a\0b\xC3\xA9", 5);
    });
    EXPECT_EQ(v.as_string(), std::string_view("a\0b\xC3\xA9", 5));
    EXPECT_TRUE(v.eq(S(std::string("a\0b\xC3\xA9", 5))));
    // A zero length does not call the fill: fills stays at 1 after this.
    const Value empty = Value::string_filled(0, [&](char*) { ++fills; });
    EXPECT_TRUE(empty.eq(S("")));
    EXPECT_EQ(fills, 1);
    // Refused before anything is allocated or filled.
    EXPECT_THROW(Value::string_filled(size_t(UINT32_MAX) + 1, [&](char*) { ++fills; }),
                 std::length_error);
    // A length past UINT32_MAX throws std::length_error without calling the fill, so fills is
    // unchanged.
    EXPECT_EQ(fills, 1);
    // A fill that throws leaves nothing behind (for a leak check to see).
    EXPECT_THROW(Value::string_filled(64, [](char*) { throw std::runtime_error("short"); }),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------
// Strict equality and hashing

TEST(ValueEq, StrictEquality) {
    // eq is strict: kinds must match, so Int64 1, UniqueId 1 and Float64 1.0 differ; the two float
    // zeros are equal; a NaN equals nothing, not even the same Value object; a date text is not
    // the date.
    EXPECT_FALSE(I(1).eq(U(1)));
    EXPECT_FALSE(U(1).eq(I(1)));
    EXPECT_FALSE(I(1).eq(F(1.0)));
    EXPECT_TRUE(I(1).eq(I(1)));
    EXPECT_TRUE(U(7).eq(U(7)));
    EXPECT_FALSE(U(7).eq(U(8)));
    EXPECT_TRUE(F(0.0).eq(F(-0.0)));
    EXPECT_FALSE(F(kNaN).eq(F(kNaN)));
    Value nan = F(kNaN);
    EXPECT_FALSE(nan.eq(nan));
    EXPECT_TRUE(N().eq(N()));
    EXPECT_TRUE(S("ab").eq(S("ab")));
    EXPECT_FALSE(S("ab").eq(S("abc")));
    EXPECT_FALSE(S("2024-01-01").eq(D(2024, 1, 1)));
    EXPECT_TRUE(B(true).eq(B(true)));
    EXPECT_FALSE(B(true).eq(B(false)));
    EXPECT_FALSE(B(true).eq(I(1)));
    EXPECT_TRUE(D(2024, 3, 5).eq(D(2024, 3, 5)));
    EXPECT_FALSE(D(2024, 3, 5).eq(D(2024, 3, 6)));
    EXPECT_FALSE(N().eq(I(0)));
}

// identical compares kind and payload bits, and texts by block: a copy shares the block, a new
// S("ab") does not. Hence 0.0 and -0.0 differ here while eq calls them equal, and a NaN is
// identical to the same NaN bits though eq refuses it.
TEST(ValueIdentical, SameKindAndPayloadBitsTextsByBlock) {
    const Value ab = S("ab");
    const Value copy = ab;
    EXPECT_TRUE(ab.identical(copy));
    EXPECT_FALSE(ab.identical(S("ab")));  // equal characters, another block
    EXPECT_TRUE(I(-3).identical(I(-3)));
    EXPECT_FALSE(I(1).identical(U(1)));
    EXPECT_FALSE(I(1).identical(I(2)));
    EXPECT_TRUE(U(7).identical(U(7)));
    EXPECT_FALSE(F(0.0).identical(F(-0.0)));
    EXPECT_TRUE(F(kNaN).identical(F(kNaN)));
    EXPECT_FALSE(F(1.0).identical(I(1)));
    EXPECT_TRUE(B(false).identical(B(false)));
    EXPECT_FALSE(B(false).identical(B(true)));
    EXPECT_TRUE(D(2024, 3, 5).identical(D(2024, 3, 5)));
    EXPECT_FALSE(D(2024, 3, 5).identical(D(2024, 3, 6)));
    EXPECT_TRUE(N().identical(N()));
    EXPECT_FALSE(N().identical(Value::absent()));
}

TEST(ValueHash, ConsistentWithEq) {
    // Values that eq calls equal must hash alike, so both zeros share a hash. Every NaN tested,
    // whatever its sign or bits, hashes alike too, though eq never matches one.
    EXPECT_EQ(F(0.0).hash(), F(-0.0).hash());
    EXPECT_EQ(F(kNaN).hash(), F(-kNaN).hash());
    EXPECT_EQ(F(kNaN).hash(), F(std::nan("1")).hash());
    EXPECT_EQ(F(kNaN).hash(), F(std::numeric_limits<double>::signaling_NaN()).hash());
    EXPECT_EQ(S("hello").hash(), S(std::string("hello")).hash());
    // A text longer than 48 bytes in a separate block hashes like the original, so the hash
    // follows the bytes, not the block.
    Value a = S("a longer string that spans more than forty-eight bytes of text, surely");
    Value b = S(std::string(a.as_string()));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(I(42).hash(), I(42).hash());
    EXPECT_EQ(N().hash(), Value().hash());
    EXPECT_EQ(D(2024, 1, 1).hash(), D(2024, 1, 1).hash());
    // Different kinds with the same payload spread apart.
    EXPECT_NE(I(1).hash(), U(1).hash());
    EXPECT_NE(I(0).hash(), N().hash());
    EXPECT_NE(B(true).hash(), B(false).hash());
}

TEST(ValueHash, SpreadsOverManyKeys) {
    std::unordered_set<size_t> hashes;
    // All 30000 hashes must be distinct. With even i, F(i * 0.5) is a whole float such as F(1.0),
    // so it must also hash apart from I(1).
    for (int i = 0; i < 10000; ++i) {
        hashes.insert(I(i).hash());
        hashes.insert(S("key" + std::to_string(i)).hash());
        hashes.insert(F(i * 0.5).hash());
    }
    // 30000 keys (5000 floats coincide with nothing else) without collisions.
    EXPECT_EQ(hashes.size(), 30000u);
    std::unordered_set<size_t> lens;
    // Texts of one repeated byte, from 0 to 100 long, must give 101 distinct hashes.
    for (int n = 0; n <= 100; ++n) lens.insert(S(std::string(static_cast<size_t>(n), 'a')).hash());
    EXPECT_EQ(lens.size(), 101u);
}

TEST(ValueHash, MapKeys) {
    // ValueHash with ValueEq gives a map keyed by strict equality: I(1) and U(1) are separate
    // keys, and F(-0.0) finds the F(0.0) entry.
    std::unordered_map<Value, int, ValueHash, ValueEq> map;
    map.emplace(I(1), 1);
    map.emplace(U(1), 2);
    EXPECT_EQ(map.size(), 2u);  // Int64(1) and UniqueId(1) are different keys
    EXPECT_EQ(map.at(I(1)), 1);
    EXPECT_EQ(map.at(U(1)), 2);

    map.emplace(F(0.0), 3);
    EXPECT_EQ(map.count(F(-0.0)), 1u);

    map.emplace(F(kNaN), 4);  // stored, but never found again
    EXPECT_EQ(map.count(F(kNaN)), 0u);
    // A second NaN emplace adds another entry, since no stored key is eq to it; the loop then
    // counts both.
    map.emplace(F(kNaN), 5);
    size_t nan_entries = 0;
    for (const auto& [k, v] : map) {
        if (k.kind() == ValueKind::Float64 && std::isnan(k.as_float64())) ++nan_entries;
    }
    EXPECT_EQ(nan_entries, 2u);

    map.emplace(S("x"), 6);
    EXPECT_EQ(map.at(S(std::string("x"))), 6);
    // A default Value finds the Null key; the text "null" does not.
    map.emplace(N(), 7);
    EXPECT_EQ(map.at(Value()), 7);
    EXPECT_EQ(map.count(S("null")), 0u);
}

// ---------------------------------------------------------------------------
// Loose equality

TEST(ValuesEqual, EdgeCases) {
    // values_equal meets numbers across kinds by value, but I(-1) against UniqueId 4294967295 is
    // false: the 32-bit id is not read as a signed -1. Unlike compare_values, a date text never
    // equals the date.
    EXPECT_TRUE(values_equal(I(3), F(3.0)));
    EXPECT_TRUE(values_equal(F(3.0), I(3)));
    EXPECT_TRUE(values_equal(U(3), I(3)));
    EXPECT_TRUE(values_equal(I(3), U(3)));
    EXPECT_TRUE(values_equal(N(), N()));
    EXPECT_FALSE(values_equal(I(-1), U(4294967295u)));
    EXPECT_FALSE(values_equal(U(4294967295u), I(-1)));
    EXPECT_FALSE(values_equal(F(kNaN), F(kNaN)));
    EXPECT_FALSE(values_equal(S("2024-01-01"), D(2024, 1, 1)));
    EXPECT_FALSE(values_equal(D(2024, 1, 1), S("2024-01-01")));
}

// values_equal compares an integer with a float through the double, so it can call equal what
// compare_for_sort orders apart, as with 2^53 + 1 against 2^53.
TEST(ValuesEqual, Coercions) {
    // UniqueId against Float64 compares the number: 3 equals 3.0 but not 3.5, NaN or inf, and 0
    // equals -0.0.
    EXPECT_TRUE(values_equal(U(3), F(3.0)));
    EXPECT_TRUE(values_equal(F(3.0), U(3)));
    EXPECT_FALSE(values_equal(U(3), F(3.5)));
    EXPECT_FALSE(values_equal(U(3), F(kNaN)));
    EXPECT_FALSE(values_equal(F(kInf), U(3)));
    EXPECT_TRUE(values_equal(U(0), F(-0.0)));
    EXPECT_TRUE(values_equal(U(4294967295u), I(4294967295LL)));
    EXPECT_FALSE(values_equal(I(3), F(3.5)));
    EXPECT_FALSE(values_equal(I(1), F(kNaN)));
    // The integer goes to the nearest double: 2^53 + 1 rounds to 2^53.
    EXPECT_TRUE(values_equal(I((int64_t{1} << 53) + 1), F(9007199254740992.0)));
    EXPECT_TRUE(values_equal(F(0.0), F(-0.0)));
    EXPECT_TRUE(values_equal(S("a"), S("a")));
    EXPECT_FALSE(values_equal(S("a"), S("A")));
    // Booleans, Null, texts and dates never equal a number here, and Null does not equal an empty
    // text.
    EXPECT_FALSE(values_equal(B(true), I(1)));
    EXPECT_FALSE(values_equal(I(1), B(true)));
    EXPECT_FALSE(values_equal(B(false), F(0.0)));
    EXPECT_TRUE(values_equal(B(false), B(false)));
    EXPECT_FALSE(values_equal(N(), I(0)));
    EXPECT_FALSE(values_equal(I(0), N()));
    EXPECT_FALSE(values_equal(N(), S("")));
    EXPECT_FALSE(values_equal(S("5"), I(5)));
    EXPECT_FALSE(values_equal(D(1970, 1, 1), I(0)));
    EXPECT_TRUE(values_equal(D(1970, 1, 2), D(1970, 1, 2)));
}

// ---------------------------------------------------------------------------
// Ordering

TEST(CompareValues, Nulls) {
    // Null sorts below every other value, even a NaN, and equals Null.
    EXPECT_EQ(compare_values(N(), N()), Ordering::Equal);
    EXPECT_EQ(compare_values(N(), I(0)), Ordering::Less);
    EXPECT_EQ(compare_values(N(), F(kNaN)), Ordering::Less);
    EXPECT_EQ(compare_values(S("x"), N()), Ordering::Greater);
    EXPECT_EQ(compare_values(F(kNaN), N()), Ordering::Greater);
}

TEST(CompareValues, Numbers) {
    // A UniqueId above the Int64 range of 32 bits still compares by value: 4000000000 > -1 in both
    // orders.
    EXPECT_EQ(compare_values(U(4000000000u), I(-1)), Ordering::Greater);
    EXPECT_EQ(compare_values(I(-1), U(4000000000u)), Ordering::Less);
    // A NaN against any number is Unordered, neither Less nor Greater.
    EXPECT_EQ(compare_values(I(2), F(kNaN)), Ordering::Unordered);
    EXPECT_EQ(compare_values(F(kNaN), F(kNaN)), Ordering::Unordered);
    EXPECT_EQ(compare_values(I(2), F(2.0)), Ordering::Equal);
    EXPECT_EQ(compare_values(I(2), F(2.5)), Ordering::Less);
    EXPECT_EQ(compare_values(F(-0.0), F(0.0)), Ordering::Equal);
    EXPECT_EQ(compare_values(U(5), U(4)), Ordering::Greater);
    EXPECT_EQ(compare_values(U(5), I(5)), Ordering::Equal);
    EXPECT_EQ(compare_values(I(kI64Min), I(kI64Max)), Ordering::Less);
    // Integers compare exactly; through doubles these two would be equal.
    EXPECT_EQ(compare_values(I(kI64Max), I(kI64Max - 1)), Ordering::Greater);
    // The infinities lie outside every integer: -inf below INT64_MIN, inf above any id.
    EXPECT_EQ(compare_values(F(-kInf), I(kI64Min)), Ordering::Less);
    EXPECT_EQ(compare_values(F(kInf), U(1)), Ordering::Greater);
}

TEST(CompareValues, StringsBooleansDates) {
    // Texts compare by bytes, a prefix first: "Z" (0x5A) sorts before "a" (0x61).
    EXPECT_EQ(compare_values(S("a"), S("b")), Ordering::Less);
    EXPECT_EQ(compare_values(S("ab"), S("a")), Ordering::Greater);
    EXPECT_EQ(compare_values(S(""), S("a")), Ordering::Less);
    EXPECT_EQ(compare_values(S("abc"), S("abc")), Ordering::Equal);
    EXPECT_EQ(compare_values(S("Z"), S("a")), Ordering::Less);
    // By UTF-8 bytes: a byte >= 0x80 sorts after ASCII.
    EXPECT_EQ(compare_values(S("\xC3\xA9"), S("z")), Ordering::Greater);
    EXPECT_EQ(compare_values(B(false), B(true)), Ordering::Less);
    EXPECT_EQ(compare_values(B(true), B(true)), Ordering::Equal);
    EXPECT_EQ(compare_values(D(2024, 1, 1), D(2023, 12, 31)), Ordering::Greater);
    EXPECT_EQ(compare_values(D(2024, 1, 1), D(2024, 1, 1)), Ordering::Equal);
}

TEST(CompareValues, UnorderedPairs) {
    // A text, Boolean or date against a number, and a Boolean against a text or date, is Unordered
    // in either order.
    EXPECT_EQ(compare_values(S("5"), I(5)), Ordering::Unordered);
    EXPECT_EQ(compare_values(I(5), S("5")), Ordering::Unordered);
    EXPECT_EQ(compare_values(B(true), I(1)), Ordering::Unordered);
    EXPECT_EQ(compare_values(D(1970, 1, 1), I(0)), Ordering::Unordered);
    EXPECT_EQ(compare_values(B(true), S("true")), Ordering::Unordered);
    EXPECT_EQ(compare_values(D(2024, 1, 1), B(true)), Ordering::Unordered);
}

TEST(CompareValues, StringAgainstDate) {
    // A text is read as a date in any of four formats; if none fits the whole text the pair is
    // Unordered, and a trailing space or a day that does not exist, such as 2024-02-30, counts as
    // not fitting.
    const Value may3 = D(2024, 5, 3);
    EXPECT_EQ(compare_values(S("05/03/2024"), may3), Ordering::Equal);  // %m/%d/%Y
    EXPECT_EQ(compare_values(S("2024-05-03"), may3), Ordering::Equal);  // %Y-%m-%d
    EXPECT_EQ(compare_values(S("2024/05/03"), may3), Ordering::Equal);  // %Y/%m/%d
    EXPECT_EQ(compare_values(S("03-05-2024"), may3), Ordering::Equal);  // %d-%m-%Y
    EXPECT_EQ(compare_values(S("abc"), may3), Ordering::Unordered);
    EXPECT_EQ(compare_values(S(""), may3), Ordering::Unordered);
    EXPECT_EQ(compare_values(S("2024-05-03x"), may3), Ordering::Unordered);
    EXPECT_EQ(compare_values(S("2024-05-03 "), may3), Ordering::Unordered);
    EXPECT_EQ(compare_values(S("2024-02-30"), may3), Ordering::Unordered);
    EXPECT_EQ(compare_values(S("2024-05-02"), may3), Ordering::Less);
    EXPECT_EQ(compare_values(S("2024-05-04"), may3), Ordering::Greater);
    // Each side keeps its place.
    EXPECT_EQ(compare_values(may3, S("2024-05-02")), Ordering::Greater);
    EXPECT_EQ(compare_values(may3, S("12/31/2024")), Ordering::Less);
    EXPECT_EQ(compare_values(may3, S("nonsense")), Ordering::Unordered);
    // 13/01/2024 is no %m/%d/%Y date but 13-01-2024 is a %d-%m-%Y date.
    EXPECT_EQ(compare_values(S("13/01/2024"), may3), Ordering::Unordered);
    // Read as %d-%m-%Y, 13-01-2024 is 13 January.
    EXPECT_EQ(compare_values(S("13-01-2024"), D(2024, 1, 13)), Ordering::Equal);
}

// ---------------------------------------------------------------------------
// Dates

TEST(Dates, DayCounts) {
    // Days count from 1970-01-01, negative before it; a month or day out of range, or 29 February
    // in a year that is not leap, gives nullopt. 1900 is not leap, being a century not divisible
    // by 400, while 2000 is.
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1970, 1, 2), 1);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(1, 1, 1), -719162);
    EXPECT_EQ(days_from_civil(9999, 12, 31), 2932896);
    EXPECT_EQ(days_from_civil(2024, 2, 29), 19782);
    EXPECT_FALSE(days_from_civil(2023, 2, 29).has_value());
    EXPECT_FALSE(days_from_civil(1900, 2, 29).has_value());
    EXPECT_TRUE(days_from_civil(2000, 2, 29).has_value());
    EXPECT_FALSE(days_from_civil(2024, 13, 1).has_value());
    EXPECT_FALSE(days_from_civil(2024, 0, 1).has_value());
    EXPECT_FALSE(days_from_civil(2024, 4, 31).has_value());
    EXPECT_FALSE(days_from_civil(2024, 4, 0).has_value());
}

TEST(Dates, RoundTripEveryDayOfYearsOneToTenThousand) {
    // From 0001-01-01 on, each date that exists must be exactly one day after the previous one, so
    // no day is skipped or counted twice, and civil_from_days must give the same year, month and
    // day back; dates such as 31 April are skipped by the continue.
    int32_t expected = days_from_civil(1, 1, 1).value();
    for (int32_t y = 1; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned d = 1; d <= 31; ++d) {
                auto days = days_from_civil(y, m, d);
                if (!days) continue;
                ASSERT_EQ(*days, expected) << y << "-" << m << "-" << d;
                CivilDate c = civil_from_days(*days);
                ASSERT_EQ(c.year, y);
                ASSERT_EQ(c.month, m);
                ASSERT_EQ(c.day, d);
                ++expected;
            }
        }
    }
    // Extreme day counts convert without overflow.
    CivilDate lo = civil_from_days(std::numeric_limits<int32_t>::min());
    CivilDate hi = civil_from_days(std::numeric_limits<int32_t>::max());
    // int32 days span about 5.88 million years either side of 1970.
    EXPECT_LT(lo.year, -5000000);
    EXPECT_GT(hi.year, 5000000);
}

TEST(Dates, Format) {
    // Years 0 to 9999 print as four zero-padded digits; past 9999 a '+' leads and below 0 a '-'
    // leads.
    EXPECT_EQ(format_date(0), "1970-01-01");
    EXPECT_EQ(format_date(days_from_civil(2024, 3, 5).value()), "2024-03-05");
    EXPECT_EQ(format_date(days_from_civil(1, 1, 1).value()), "0001-01-01");
    EXPECT_EQ(format_date(days_from_civil(999, 12, 31).value()), "0999-12-31");
    EXPECT_EQ(format_date(days_from_civil(9999, 12, 31).value()), "9999-12-31");
    EXPECT_EQ(format_date(days_from_civil(10000, 1, 1).value()), "+10000-01-01");
    EXPECT_EQ(format_date(days_from_civil(-1, 1, 1).value()), "-0001-01-01");
    EXPECT_EQ(format_date(days_from_civil(0, 1, 1).value()), "0000-01-01");
}

TEST(Dates, ParseFormats) {
    // parse_date_any_format takes %Y-%m-%d, %Y/%m/%d, %d-%m-%Y and %m/%d/%Y, while parse_iso_date
    // takes only the first.
    const int32_t may3 = days_from_civil(2024, 5, 3).value();
    EXPECT_EQ(parse_date_any_format("2024-05-03"), may3);
    EXPECT_EQ(parse_date_any_format("2024/05/03"), may3);
    EXPECT_EQ(parse_date_any_format("03-05-2024"), may3);
    EXPECT_EQ(parse_date_any_format("05/03/2024"), may3);
    EXPECT_EQ(parse_iso_date("2024-05-03"), may3);
    EXPECT_FALSE(parse_iso_date("2024/05/03").has_value());
    EXPECT_FALSE(parse_iso_date("03-05-2024").has_value());
    // Full-width fields for the whole year range.
    EXPECT_EQ(parse_date_any_format("0001-01-01"), days_from_civil(1, 1, 1));
    EXPECT_EQ(parse_date_any_format("9999-12-31"), days_from_civil(9999, 12, 31));
    EXPECT_EQ(parse_date_any_format("0001/01/01"), days_from_civil(1, 1, 1));
    EXPECT_EQ(parse_date_any_format("31-12-9999"), days_from_civil(9999, 12, 31));
    EXPECT_EQ(parse_date_any_format("01-01-0001"), days_from_civil(1, 1, 1));
    EXPECT_EQ(parse_date_any_format("12/31/9999"), days_from_civil(9999, 12, 31));
    EXPECT_EQ(parse_date_any_format("01/01/0001"), days_from_civil(1, 1, 1));
    // Short fields are accepted (chrono-like leniency).
    EXPECT_EQ(parse_date_any_format("2024-1-5"), days_from_civil(2024, 1, 5));
    EXPECT_EQ(parse_date_any_format("5/3/2024"), may3);
    // Trailing or stray characters, impossible dates, overlong fields.
    EXPECT_FALSE(parse_date_any_format("2024-05-03T00:00").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-05-03 ").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-05-031").has_value());
    EXPECT_FALSE(parse_date_any_format("02024-05-03").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-005-03").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-05").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-02-30").has_value());
    EXPECT_FALSE(parse_date_any_format("2023-02-29").has_value());
    EXPECT_FALSE(parse_date_any_format("2024.05.03").has_value());
    EXPECT_FALSE(parse_date_any_format("").has_value());
    EXPECT_FALSE(parse_date_any_format("2024-05-03\xC2\xA0").has_value());
    // Mixed separators match no format.
    EXPECT_FALSE(parse_date_any_format("2024-05/03").has_value());
}

TEST(Dates, ParseFormatRoundTrip) {
    // Day 28 exists in every month, so each date here is valid; formatting it and parsing it back
    // must give the same day count.
    for (int32_t y : {1, 4, 99, 100, 400, 1582, 1900, 1970, 2000, 2024, 9999}) {
        for (unsigned m : {1u, 2u, 7u, 12u}) {
            int32_t days = days_from_civil(y, m, 28).value();
            EXPECT_EQ(parse_iso_date(format_date(days)), days) << format_date(days);
        }
    }
}

// ---------------------------------------------------------------------------
// debug_text

TEST(DebugText, Variants) {
    // debug_text names the kind and shows the payload; a UniqueId prints as an unsigned number.
    EXPECT_EQ(debug_text(U(7)), "UniqueId(7)");
    EXPECT_EQ(debug_text(U(4294967295u)), "UniqueId(4294967295)");
    EXPECT_EQ(debug_text(I(-5)), "Int64(-5)");
    EXPECT_EQ(debug_text(I(kI64Min)), "Int64(-9223372036854775808)");
    EXPECT_EQ(debug_text(B(true)), "Boolean(true)");
    EXPECT_EQ(debug_text(B(false)), "Boolean(false)");
    EXPECT_EQ(debug_text(D(2024, 3, 5)), "DateTime(2024-03-05)");
    EXPECT_EQ(debug_text(N()), "Null");
    EXPECT_EQ(debug_text(S("A7")), "String(\"A7\")");
}

TEST(DebugText, Floats) {
    // Whole floats keep ".0". The examples switch to exponent form at 1e16 and below 1e-4:
    // 9999999999999998.0 and 0.0001 stay plain, 1e16 and 9e-5 do not.
    EXPECT_EQ(debug_text(F(1.0)), "Float64(1.0)");
    EXPECT_EQ(debug_text(F(0.25)), "Float64(0.25)");
    EXPECT_EQ(debug_text(F(1e16)), "Float64(1e16)");
    EXPECT_EQ(debug_text(F(1.5e-5)), "Float64(1.5e-5)");
    // The sign of a NaN is dropped, while -0.0 keeps its sign.
    EXPECT_EQ(debug_text(F(kNaN)), "Float64(NaN)");
    EXPECT_EQ(debug_text(F(-kNaN)), "Float64(NaN)");
    EXPECT_EQ(debug_text(F(kInf)), "Float64(inf)");
    EXPECT_EQ(debug_text(F(-kInf)), "Float64(-inf)");
    EXPECT_EQ(debug_text(F(-0.0)), "Float64(-0.0)");
    EXPECT_EQ(debug_text(F(0.0)), "Float64(0.0)");
    EXPECT_EQ(debug_text(F(0.1)), "Float64(0.1)");
    EXPECT_EQ(debug_text(F(-2.5)), "Float64(-2.5)");
    EXPECT_EQ(debug_text(F(0.0001)), "Float64(0.0001)");
    EXPECT_EQ(debug_text(F(0.00009)), "Float64(9e-5)");
    EXPECT_EQ(debug_text(F(9999999999999998.0)), "Float64(9999999999999998.0)");
    EXPECT_EQ(debug_text(F(1.2345e20)), "Float64(1.2345e20)");
    EXPECT_EQ(debug_text(F(-1e100)), "Float64(-1e100)");
    EXPECT_EQ(debug_text(F(1e23)), "Float64(1e23)");
    EXPECT_EQ(debug_text(F(5e-324)), "Float64(5e-324)");
    EXPECT_EQ(debug_text(F(1.7976931348623157e308)), "Float64(1.7976931348623157e308)");
    EXPECT_EQ(debug_text(F(123456.789)), "Float64(123456.789)");
    EXPECT_EQ(debug_text(F(0.30000000000000004)), "Float64(0.30000000000000004)");
    EXPECT_EQ(debug_text(F(100.0)), "Float64(100.0)");
}

TEST(DebugText, StringEscapes) {
    EXPECT_EQ(debug_text(S("say \"hi\"")), "String(\"say \\\"hi\\\"\")");
    EXPECT_EQ(debug_text(S("a\\b")), "String(\"a\\\\b\")");
    EXPECT_EQ(debug_text(S("it's")), "String(\"it's\")");
    EXPECT_EQ(debug_text(S("t\tr\rn\n")), "String(\"t\\tr\\rn\\n\")");
    EXPECT_EQ(debug_text(S(std::string("a\0b", 3))), "String(\"a\\0b\")");
    EXPECT_EQ(debug_text(S("\x01\x1b\x7f")), "String(\"\\u{1}\\u{1b}\\u{7f}\")");
    EXPECT_EQ(debug_text(S("")), "String(\"\")");
    // Printable non-ASCII text stays as it is.
    EXPECT_EQ(debug_text(S("h\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80")),
              "String(\"h\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\")");
    // C1 control U+0085, no-break space U+00A0, soft hyphen U+00AD.
    EXPECT_EQ(debug_text(S("\xC2\x85\xC2\xA0\xC2\xAD")), "String(\"\\u{85}\\u{a0}\\u{ad}\")");
    // U+200B, U+200F, U+2028, U+2029, U+FEFF.
    EXPECT_EQ(debug_text(S("\xE2\x80\x8B\xE2\x80\x8F\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF")),
              "String(\"\\u{200b}\\u{200f}\\u{2028}\\u{2029}\\u{feff}\")");
    // Private use U+E000 and the last code point U+10FFFF.
    EXPECT_EQ(debug_text(S("\xEE\x80\x80\xF4\x8F\xBF\xBF")), "String(\"\\u{e000}\\u{10ffff}\")");
}

TEST(DebugText, MessageEmbedding) {
    // debug_text's output goes into a message as it is, its quotes included.
    std::string msg = "Node with id " + debug_text(S("A7")) + " not found in type 'Person'";
    EXPECT_EQ(msg, "Node with id String(\"A7\") not found in type 'Person'");
}

// ---------------------------------------------------------------------------
// value_to_string and append_display_text

TEST(ValueToString, Table) {
    // value_to_string never uses an exponent and whole floats end in ".0"; 1e23 prints the
    // double's exact value, 99999999999999991611392.0, where format_float_shortest(1e23, false)
    // gives 100000000000000000000000.
    EXPECT_EQ(value_to_string(U(7)), "7");
    EXPECT_EQ(value_to_string(I(-5)), "-5");
    EXPECT_EQ(value_to_string(F(2.0)), "2.0");
    EXPECT_EQ(value_to_string(F(3.0)), "3.0");
    EXPECT_EQ(value_to_string(F(-2.0)), "-2.0");
    EXPECT_EQ(value_to_string(F(-0.0)), "-0.0");
    EXPECT_EQ(value_to_string(F(0.0)), "0.0");
    EXPECT_EQ(value_to_string(F(1e21)), "1000000000000000000000.0");
    EXPECT_EQ(value_to_string(F(1e23)), "99999999999999991611392.0");
    EXPECT_EQ(value_to_string(F(2.5)), "2.5");
    EXPECT_EQ(value_to_string(F(0.1)), "0.1");
    // Small values spell out their zeros: 1e-7 is 0.0000001.
    EXPECT_EQ(value_to_string(F(0.0000001)), "0.0000001");
    EXPECT_EQ(value_to_string(F(-1.5e-7)), "-0.00000015");
    EXPECT_EQ(value_to_string(F(123456.789)), "123456.789");
    EXPECT_EQ(value_to_string(F(kNaN)), "NaN");
    EXPECT_EQ(value_to_string(F(kInf)), "inf");
    EXPECT_EQ(value_to_string(F(-kInf)), "-inf");
    EXPECT_EQ(value_to_string(S("abc")), "abc");
    EXPECT_EQ(value_to_string(S("")), "");
    EXPECT_EQ(value_to_string(B(true)), "true");
    EXPECT_EQ(value_to_string(B(false)), "false");
    EXPECT_EQ(value_to_string(D(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(value_to_string(N()), "null");
    // 5e-324 is written out in full: "0.", then 323 characters, then the final 5 at the 324th
    // place after the point, 326 characters in all.
    const std::string tiny = value_to_string(F(5e-324));
    EXPECT_EQ(tiny.substr(0, 2), "0.");
    EXPECT_EQ(tiny.back(), '5');
    EXPECT_EQ(tiny.size(), 2u + 323u + 1u);
}

TEST(ValueToString, AppendDisplayTextAppends) {
    // append_display_text adds to what the sink already holds, and for each kind listed it writes
    // the same text as value_to_string.
    std::string sink = "key:";
    append_display_text(F(2.0), sink);
    sink.push_back('|');
    append_display_text(N(), sink);
    sink.push_back('|');
    append_display_text(S("a"), sink);
    EXPECT_EQ(sink, "key:2.0|null|a");
    for (const Value& v : {U(1), I(-3), F(0.1), F(kNaN), S("x"), B(true), D(2000, 1, 1), N()}) {
        std::string s;
        append_display_text(v, s);
        EXPECT_EQ(s, value_to_string(v));
    }
}

TEST(ValueDisplayText, Table) {
    // value_display_text shows floats with two decimals, NaN and Null as "NULL", and texts and
    // dates in double quotes; a quote inside a text is not escaped. -0.001 rounds to "-0.00" and
    // keeps the sign.
    EXPECT_EQ(value_display_text(U(7)), "7");
    EXPECT_EQ(value_display_text(I(-5)), "-5");
    EXPECT_EQ(value_display_text(F(2.5)), "2.50");
    EXPECT_EQ(value_display_text(F(0.1)), "0.10");
    EXPECT_EQ(value_display_text(F(-0.0)), "-0.00");
    EXPECT_EQ(value_display_text(F(-0.001)), "-0.00");
    EXPECT_EQ(value_display_text(F(kNaN)), "NULL");
    EXPECT_EQ(value_display_text(F(kInf)), "inf");
    EXPECT_EQ(value_display_text(F(-kInf)), "-inf");
    // Rounded on the exact binary value: 0.125 is a tie (to even), 2.675 is below.
    EXPECT_EQ(value_display_text(F(0.125)), "0.12");
    // 0.375 is exact in binary and halfway between 0.37 and 0.38; the tie goes to the even digit,
    // 8.
    EXPECT_EQ(value_display_text(F(0.375)), "0.38");
    // The double nearest 2.675 lies a little below it, so it rounds down to 2.67.
    EXPECT_EQ(value_display_text(F(2.675)), "2.67");
    EXPECT_EQ(value_display_text(F(1e21)), "1000000000000000000000.00");
    EXPECT_EQ(value_display_text(S("a")), "\"a\"");
    EXPECT_EQ(value_display_text(S("a")).size(), 3u);
    EXPECT_EQ(value_display_text(S("say \"hi\"")), "\"say \"hi\"\"");
    EXPECT_EQ(value_display_text(B(true)), "true");
    EXPECT_EQ(value_display_text(D(2024, 3, 5)), "\"2024-03-05\"");
    EXPECT_EQ(value_display_text(N()), "NULL");
}

TEST(FormatFloatShortest, BothForms) {
    // true gives the debug form, with ".0" and exponents; false gives plain digits with no ".0",
    // the shortest digits padded with zeros, so 1e23 is 1 and 23 zeros, not the exact binary value
    // that value_to_string prints.
    EXPECT_EQ(format_float_shortest(1.0, true), "1.0");
    EXPECT_EQ(format_float_shortest(1e16, true), "1e16");
    EXPECT_EQ(format_float_shortest(-0.0, true), "-0.0");
    EXPECT_EQ(format_float_shortest(1.0, false), "1");
    EXPECT_EQ(format_float_shortest(2.5, false), "2.5");
    EXPECT_EQ(format_float_shortest(-0.0, false), "-0");
    EXPECT_EQ(format_float_shortest(1e21, false), "1000000000000000000000");
    EXPECT_EQ(format_float_shortest(1e23, false), "100000000000000000000000");
    EXPECT_EQ(format_float_shortest(1.5e-5, false), "0.000015");
    EXPECT_EQ(format_float_shortest(kNaN, false), "NaN");
    EXPECT_EQ(format_float_shortest(-kInf, false), "-inf");
}

// Shortest texts read back as the same double.
TEST(FormatFloatShortest, RoundTrip) {
    // A xorshift generator from a fixed seed gives the same 20000 bit patterns on each run; read
    // as doubles they span every sign and exponent. Non-finite patterns are skipped.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double x;
        std::memcpy(&x, &state, sizeof x);
        if (!std::isfinite(x)) continue;
        for (bool exp_form : {true, false}) {
            std::string t = format_float_shortest(x, exp_form);
            auto back = parse_float_text(t);
            ASSERT_TRUE(back.has_value()) << t;
            // memcmp compares bits, so the text must bring back the exact double, the sign of -0.0
            // included.
            ASSERT_EQ(std::memcmp(&*back, &x, sizeof x), 0) << t;
        }
        std::string s = value_to_string(F(x));
        auto back = parse_float_text(s);
        ASSERT_TRUE(back.has_value()) << s;
        // The value_to_string text must also parse back to x, here compared with ==, and must hold
        // no exponent even for extreme magnitudes.
        ASSERT_EQ(*back, x) << s;
        ASSERT_EQ(s.find('e'), std::string::npos) << s;
    }
}

// ---------------------------------------------------------------------------
// Arithmetic

TEST(Arithmetic, Add) {
    // Int64 addition wraps: INT64_MAX + 1 is INT64_MIN. Each sum with a UniqueId is Float64, even
    // U + U and U + I. Texts concatenate; Null, Booleans, dates, or a text with a number give
    // Null. NaN carries through, and inf + -inf is NaN.
    ExpectSame(I(kI64Min), add_values(I(kI64Max), I(1)));
    ExpectSame(I(5), add_values(I(2), I(3)));
    ExpectSame(F(3.0), add_values(U(1), U(2)));
    ExpectSame(F(3.5), add_values(I(1), F(2.5)));
    ExpectSame(F(3.5), add_values(F(2.5), U(1)));
    ExpectSame(F(3.0), add_values(U(1), I(2)));
    ExpectSame(S("ab"), add_values(S("a"), S("b")));
    ExpectSame(S(""), add_values(S(""), S("")));
    ExpectSame(N(), add_values(S("a"), I(1)));
    ExpectSame(N(), add_values(I(1), S("a")));
    ExpectSame(N(), add_values(B(true), I(1)));
    ExpectSame(N(), add_values(D(2024, 1, 1), I(1)));
    ExpectSame(N(), add_values(N(), I(1)));
    ExpectSame(N(), add_values(N(), N()));
    ExpectSame(N(), add_values(S("a"), N()));
    ExpectSame(F(kNaN), add_values(F(kNaN), I(1)));
    ExpectSame(F(kNaN), add_values(F(kInf), F(-kInf)));
}

TEST(Arithmetic, SubtractAndMultiply) {
    // Int64 subtraction and multiplication wrap modulo 2^64: INT64_MIN - 1 is INT64_MAX, INT64_MIN
    // * -1 stays INT64_MIN, and 2^32 * 2^32 = 2^64 wraps to 0. U - U is Float64, so 2 - 3 is -1.0;
    // dates do not subtract.
    ExpectSame(I(kI64Max), subtract_values(I(kI64Min), I(1)));
    ExpectSame(I(-1), subtract_values(I(2), I(3)));
    ExpectSame(F(-1.0), subtract_values(U(2), U(3)));
    ExpectSame(F(0.5), subtract_values(F(2.5), I(2)));
    ExpectSame(N(), subtract_values(S("a"), S("b")));
    ExpectSame(N(), subtract_values(D(2024, 1, 2), D(2024, 1, 1)));
    ExpectSame(I(6), multiply_values(I(2), I(3)));
    ExpectSame(I(kI64Min), multiply_values(I(kI64Min), I(-1)));
    ExpectSame(I(0), multiply_values(I(int64_t{1} << 32), I(int64_t{1} << 32)));
    ExpectSame(F(6.0), multiply_values(U(2), U(3)));
    // -0.0 * 5 keeps the negative zero, which ExpectSame checks by its sign.
    ExpectSame(F(-0.0), multiply_values(F(-0.0), I(5)));
    ExpectSame(N(), multiply_values(S("a"), S("b")));
    ExpectSame(N(), multiply_values(S("a"), I(3)));
    ExpectSame(N(), multiply_values(B(false), F(1.0)));
}

// ---------------------------------------------------------------------------
// Conversions

TEST(ToInteger, Table) {
    // Floats truncate toward zero (-2.9 to -2, -0.5 to 0), NaN gives 0, and values past the range
    // saturate: 2^63, 1e300 and inf give INT64_MAX. 9223372036854774784, 2^63 - 1024, is the
    // largest double below 2^63 and converts exactly.
    ExpectSame(I(4294967295LL), to_integer_value(U(4294967295u)));
    ExpectSame(I(-7), to_integer_value(I(-7)));
    ExpectSame(I(-2), to_integer_value(F(-2.9)));
    ExpectSame(I(2), to_integer_value(F(2.9)));
    ExpectSame(I(0), to_integer_value(F(-0.5)));
    ExpectSame(I(0), to_integer_value(F(kNaN)));
    ExpectSame(I(kI64Max), to_integer_value(F(9223372036854775808.0)));
    ExpectSame(I(kI64Max), to_integer_value(F(1e300)));
    ExpectSame(I(kI64Max), to_integer_value(F(kInf)));
    ExpectSame(I(kI64Min), to_integer_value(F(-9223372036854775808.0)));
    ExpectSame(I(kI64Min), to_integer_value(F(-kInf)));
    ExpectSame(I(9223372036854774784LL), to_integer_value(F(9223372036854774784.0)));
    // Text takes an optional sign and ASCII digits, leading zeros allowed; text out of range gives
    // Null rather than saturating as a float does, and spaces, decimals, exponents and hex give
    // Null too.
    ExpectSame(I(5), to_integer_value(S("+5")));
    ExpectSame(I(-5), to_integer_value(S("-5")));
    ExpectSame(I(7), to_integer_value(S("007")));
    ExpectSame(I(kI64Max), to_integer_value(S("9223372036854775807")));
    ExpectSame(I(kI64Min), to_integer_value(S("-9223372036854775808")));
    ExpectSame(N(), to_integer_value(S("9223372036854775808")));
    ExpectSame(N(), to_integer_value(S("-9223372036854775809")));
    ExpectSame(N(), to_integer_value(S(" 5")));
    ExpectSame(N(), to_integer_value(S("5 ")));
    ExpectSame(N(), to_integer_value(S("-")));
    ExpectSame(N(), to_integer_value(S("+")));
    ExpectSame(N(), to_integer_value(S("")));
    ExpectSame(N(), to_integer_value(S("3.7")));
    ExpectSame(N(), to_integer_value(S("99999999999999999999")));
    ExpectSame(N(), to_integer_value(S("+-5")));
    ExpectSame(N(), to_integer_value(S("1e3")));
    ExpectSame(N(), to_integer_value(S("0x10")));
    // Booleans give 1 or 0; dates and Null give Null.
    ExpectSame(I(1), to_integer_value(B(true)));
    ExpectSame(I(0), to_integer_value(B(false)));
    ExpectSame(N(), to_integer_value(D(2024, 1, 1)));
    ExpectSame(N(), to_integer_value(N()));
}

TEST(ToFloat, Table) {
    ExpectSame(F(7.0), to_float_value(U(7)));
    ExpectSame(F(-7.0), to_float_value(I(-7)));
    // INT64_MAX has no exact double and rounds up to 2^63.
    ExpectSame(F(9223372036854775808.0), to_float_value(I(kI64Max)));
    ExpectSame(F(2.5), to_float_value(F(2.5)));
    ExpectSame(F(kNaN), to_float_value(F(kNaN)));
    // Text may have a sign, lack the integer or fraction part ("5.", ".5"), carry an exponent with
    // either e, or spell inf, Infinity or nan, upper or lower case as shown, with or without a
    // sign.
    ExpectSame(F(2.5), to_float_value(S("2.5")));
    ExpectSame(F(-2.5), to_float_value(S("-2.5")));
    ExpectSame(F(2.5), to_float_value(S("+2.5")));
    ExpectSame(F(5.0), to_float_value(S("5.")));
    ExpectSame(F(0.5), to_float_value(S(".5")));
    ExpectSame(F(1000.0), to_float_value(S("1e3")));
    ExpectSame(F(1000.0), to_float_value(S("1E+3")));
    ExpectSame(F(0.0015), to_float_value(S("1.5e-3")));
    ExpectSame(F(0.1), to_float_value(S("0.1")));
    ExpectSame(F(1e23), to_float_value(S("1e23")));
    ExpectSame(F(-0.0), to_float_value(S("-0")));
    ExpectSame(F(kInf), to_float_value(S("inf")));
    ExpectSame(F(kInf), to_float_value(S("Infinity")));
    ExpectSame(F(-kInf), to_float_value(S("-INF")));
    ExpectSame(F(kInf), to_float_value(S("+inf")));
    ExpectSame(F(kNaN), to_float_value(S("nan")));
    ExpectSame(F(kNaN), to_float_value(S("NaN")));
    ExpectSame(F(kNaN), to_float_value(S("-nan")));
    // Out of range: overflow to infinity, underflow to zero.
    ExpectSame(F(kInf), to_float_value(S("1e400")));
    ExpectSame(F(-kInf), to_float_value(S("-1e400")));
    // A 20-digit exponent does not fail the parse: it overflows to inf or underflows to 0, and
    // zero digits stay 0 under any exponent.
    ExpectSame(F(kInf), to_float_value(S("0.001e99999999999999999999")));
    ExpectSame(F(0.0), to_float_value(S("1e-400")));
    ExpectSame(F(-0.0), to_float_value(S("-1e-400")));
    ExpectSame(F(0.0), to_float_value(S("123e-99999999999999999999")));
    ExpectSame(F(0.0), to_float_value(S("0e99999")));
    // 5e-324, the smallest subnormal, survives, and a 20-digit integer text rounds to its nearest
    // double.
    ExpectSame(F(5e-324), to_float_value(S("5e-324")));
    ExpectSame(F(12345678901234567890.0), to_float_value(S("12345678901234567890")));
    // Space on either side, a sign, point or exponent with no digits, a second sign or point, hex,
    // a comma, an underscore, a partial or extended inf or nan, and a non-ASCII byte sequence all
    // give Null.
    for (const char* bad : {"",     " 1",  "1 ",  ".",     "-",     "+",           "e5",
                            ".e5",  "1e",  "1e+", "1.2.3", "0x10",  "1,5",         "infin",
                            "nana", "--1", "+-1", "1_000", "1e5.5", "\xEF\xBC\x91"}) {
        ExpectSame(N(), to_float_value(S(bad)));
    }
    // Booleans, dates and Null do not convert to a float.
    ExpectSame(N(), to_float_value(B(true)));
    ExpectSame(N(), to_float_value(D(2024, 1, 1)));
    ExpectSame(N(), to_float_value(N()));
    // Converting to an integer accepts a Boolean while converting to a float does not.
    ExpectSame(I(1), to_integer_value(B(true)));
}

// ---------------------------------------------------------------------------
// parse_value_literal and strip_quotes

TEST(ParseValueLiteral, Order) {
    // Only lowercase null, true and false give Null and Booleans; other cases stay text.
    ExpectSame(N(), parse_value_literal("null"));
    ExpectSame(B(true), parse_value_literal("true"));
    ExpectSame(B(false), parse_value_literal("false"));
    ExpectSame(S("NULL"), parse_value_literal("NULL"));
    ExpectSame(S("True"), parse_value_literal("True"));
    // Integer text gives Int64; other number text, including an integer too big for Int64, nan and
    // inf, gives Float64.
    ExpectSame(I(7), parse_value_literal("007"));
    ExpectSame(I(-42), parse_value_literal("-42"));
    ExpectSame(I(5), parse_value_literal("+5"));
    ExpectSame(F(1000.0), parse_value_literal("1e3"));
    ExpectSame(F(2.5), parse_value_literal("2.5"));
    ExpectSame(F(kNaN), parse_value_literal("nan"));
    ExpectSame(F(kInf), parse_value_literal("inf"));
    ExpectSame(F(99999999999999999999.0), parse_value_literal("99999999999999999999"));
    // One matching pair of outer quotes, single or double, is removed and the inside stays text
    // even if it looks like a number; unmatched or lone quotes keep the text whole, and only the
    // outer pair goes, so 'a'b'' becomes a'b'.
    ExpectSame(S("x"), parse_value_literal("'x'"));
    ExpectSame(S("x"), parse_value_literal("\"x\""));
    ExpectSame(S(""), parse_value_literal("''"));
    ExpectSame(S("5"), parse_value_literal("'5'"));
    ExpectSame(S("'x\""), parse_value_literal("'x\""));
    ExpectSame(S("'"), parse_value_literal("'"));
    ExpectSame(S("\""), parse_value_literal("\""));
    ExpectSame(S("a'b'"), parse_value_literal("'a'b''"));
    // An empty literal is an empty String, not Null; a leading space or a date text also stays a
    // String.
    ExpectSame(S(""), parse_value_literal(""));
    ExpectSame(S("hello world"), parse_value_literal("hello world"));
    ExpectSame(S(" 5"), parse_value_literal(" 5"));
    ExpectSame(S("2024-01-01"), parse_value_literal("2024-01-01"));
}

TEST(StripQuotes, Trims) {
    // strip_quotes removes every quote of either kind from both ends, not one pair: ''' and "'"'
    // both empty out, while quotes inside, as in it's, stay, and a leading space stops it.
    EXPECT_EQ(strip_quotes("'\"a\"'"), "a");
    EXPECT_EQ(strip_quotes("'''"), "");
    EXPECT_EQ(strip_quotes("\"'\"'"), "");
    EXPECT_EQ(strip_quotes(""), "");
    EXPECT_EQ(strip_quotes("abc"), "abc");
    EXPECT_EQ(strip_quotes("'it's'"), "it's");
    EXPECT_EQ(strip_quotes("\"a\" and \"b\""), "a\" and \"b");
    EXPECT_EQ(strip_quotes(" 'a' "), " 'a' ");
    // Two quotes go in front and one behind, leaving xy at offset 2.
    std::string_view text = "''xy\"";
    std::string_view r = strip_quotes(text);
    EXPECT_EQ(r, "xy");
    EXPECT_EQ(r.data(), text.data() + 2);  // a view into the argument
}

// ---------------------------------------------------------------------------
// Strict text parsers

TEST(ParseText, Int64) {
    // parse_int64_text takes a sign, any number of leading zeros and ASCII digits only, within the
    // exact Int64 range; -0 is 0, and 2^64 or trailing characters give nullopt.
    EXPECT_EQ(parse_int64_text("0"), 0);
    EXPECT_EQ(parse_int64_text("-0"), 0);
    EXPECT_EQ(parse_int64_text("+12"), 12);
    EXPECT_EQ(parse_int64_text("00000000000000000000000001"), 1);
    EXPECT_EQ(parse_int64_text("9223372036854775807"), kI64Max);
    EXPECT_EQ(parse_int64_text("-9223372036854775808"), kI64Min);
    EXPECT_FALSE(parse_int64_text("18446744073709551616").has_value());
    EXPECT_FALSE(parse_int64_text("1 ").has_value());
    EXPECT_FALSE(parse_int64_text("1a").has_value());
    EXPECT_FALSE(parse_int64_text("\xD9\xA1").has_value());  // Arabic-Indic digit one
}

// Unique ids: digits only (a "+" may lead), up to 2^32 - 1; a float text
// such as "7.0" is for the caller to try as a float.
TEST(ParseText, UniqueId) {
    // No minus sign is allowed, even on -0, and leading zeros do not count toward the limit:
    // 00000000000004294967295 is still 2^32 - 1.
    const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
        {"0", 0u},
        {"+7", 7u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"00000000000004294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"7.0", std::nullopt},
        {"1e3", std::nullopt},
        {"+", std::nullopt},
        {"++7", std::nullopt},
        {"", std::nullopt},
        {"\xD9\xA1", std::nullopt},  // Arabic-Indic digit one
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(parse_unique_id_text(text), id) << text;
}

// Number texts judged by their exact value: a whole one within 64 signed
// bits is that integer, anything else is no integer at all, never the
// Int64 that its nearest double would give.
TEST(ParseText, WholeNumber) {
    // The value is exact, not rounded: 2^60 + 1 has no double yet comes back whole,
    // 0.9223372036854775807e19 is exactly INT64_MAX, and 1.0000000000000000001 is not whole though
    // its nearest double is 1.0. Zero digits stay 0 under any exponent, while 1e-400 has a
    // fraction.
    const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
        {"12", 12},
        {"12.000", 12},
        {"+12.", 12},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"-0.5e1", -5},
        {"1200e-2", 12},
        {"-0", 0},
        {"0.0e999999999999999999999", 0},
        {".000", 0},
        {"9223372036854775807.0", kI64Max},
        {"-9223372036854775808.0", kI64Min},
        {"-9223372036854775807.0", kI64Min + 1},
        {"1152921504606846977.0", (int64_t{1} << 60) + 1},
        {"0.9223372036854775807e19", kI64Max},
        {"00000000000000000000000000001.5e1", 15},
        {"9223372036854775808.0", std::nullopt},
        {"-9223372036854775809.0", std::nullopt},
        {"1e19", std::nullopt},
        {"1e400", std::nullopt},
        {"1e999999999999999999999", std::nullopt},
        {"1e-400", std::nullopt},
        {"3.5", std::nullopt},
        {"1.0000000000000000001", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {".", std::nullopt},
        {"e3", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {" 7", std::nullopt},
        {"1_000", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_whole_number_text(text), value) << text;
}

TEST(ParseText, Bool) {
    // For the spellings shown, case does not matter: 1, t, y, yes and true give true; 0, f, n, no
    // and false give false. Anything else, with spaces, extra letters or as on, is nullopt.
    const std::pair<std::string_view, std::optional<bool>> cases[] = {
        {"1", true},
        {"t", true},
        {"T", true},
        {"y", true},
        {"yes", true},
        {"YeS", true},
        {"true", true},
        {"TRUE", true},
        {"0", false},
        {"f", false},
        {"n", false},
        {"No", false},
        {"false", false},
        {"False", false},
        {"maybe", std::nullopt},
        {"", std::nullopt},
        {"1.0", std::nullopt},
        {" true", std::nullopt},
        {"truee", std::nullopt},
        {"falsey", std::nullopt},
        {"on", std::nullopt},
        {"tr\xC3\xBC", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_bool_text(text), value) << text;
}

// ---------------------------------------------------------------------------
// Kind names and ids

TEST(KindNames, ColumnTypesAndDebugTextShareTheKindNames) {
    // Absent names itself "Null". Each column type maps to a kind and back and shares that kind's
    // name; the Null kind has no column type.
    EXPECT_STREQ(value_kind_name(ValueKind::Absent), "Null");
    for (ColumnType type : {ColumnType::UniqueId, ColumnType::Int64, ColumnType::Float64,
                            ColumnType::String, ColumnType::Boolean, ColumnType::DateTime}) {
        EXPECT_EQ(column_type_of(value_kind_of(type)), type);
        EXPECT_STREQ(column_type_name(type), value_kind_name(value_kind_of(type)));
    }
    EXPECT_FALSE(column_type_of(ValueKind::Null).has_value());
    EXPECT_EQ(debug_text(U(7)), "UniqueId(7)");
    EXPECT_EQ(debug_text(B(false)), "Boolean(false)");
    EXPECT_EQ(debug_text(Value::absent()), "Null");
}

// Two values and whether ids_equal should call them the same.
struct IdCase {
    Value a;
    Value b;
    bool same;
};

class IdsEqual : public ::testing::TestWithParam<IdCase> {};

// Checked both ways round, so ids_equal must answer symmetrically.
TEST_P(IdsEqual, OnlyTheIntegerKindsMeet) {
    const IdCase& c = GetParam();
    EXPECT_EQ(ids_equal(c.a, c.b), c.same) << debug_text(c.a) << " vs " << debug_text(c.b);
    EXPECT_EQ(ids_equal(c.b, c.a), c.same);
}

// UniqueId and Int64 meet when the numbers match, but the id 4294967295 does not meet Int64 -1. A
// float never meets an integer, even 3.0, a NaN not even itself, and text meets only equal text.
INSTANTIATE_TEST_SUITE_P(
    Ids, IdsEqual,
    ::testing::Values(IdCase{U(3), I(3), true}, IdCase{U(4294967295u), I(4294967295), true},
                      IdCase{U(4294967295u), I(-1), false}, IdCase{I(-1), I(-1), true},
                      IdCase{U(3), F(3.0), false}, IdCase{F(kNaN), F(kNaN), false},
                      IdCase{S("3"), I(3), false}, IdCase{S("a"), S("a"), true}));

TEST(IdKinds, IntegerIdsFindEachOtherWithinTheUniqueIdRange) {
    // unique_id_number gives the number of a UniqueId, or of an Int64 within 0 to 2^32 - 1, and
    // nothing for other values or kinds.
    EXPECT_EQ(unique_id_number(U(9)), 9u);
    EXPECT_EQ(unique_id_number(I(4294967295)), 4294967295u);
    EXPECT_FALSE(unique_id_number(I(4294967296)).has_value());
    EXPECT_FALSE(unique_id_number(I(-1)).has_value());
    EXPECT_FALSE(unique_id_number(F(9.0)).has_value());

    // id_in_other_integer_kind swaps a number between UniqueId and Int64 when the other kind can
    // hold it; a text has no other kind.
    ExpectSame(I(9), id_in_other_integer_kind(U(9)).value());
    ExpectSame(U(9), id_in_other_integer_kind(I(9)).value());
    EXPECT_FALSE(id_in_other_integer_kind(I(4294967296)).has_value());
    EXPECT_FALSE(id_in_other_integer_kind(S("9")).has_value());
}

// Only a whole float the Int64 range holds names an Int64: one beyond it
// names no node stored under an integer id, however near the range's end.
TEST(IdKinds, WholeFloatsNameIntegerIdsOnlyWithinTheInt64Range) {
    // A whole float in [-2^63, 2^63) gives that Int64: -0.0 gives 0 and -2^63 is exactly
    // INT64_MIN. The next double below 2^63, 2^63 - 1024, still fits.
    ExpectSame(I(3), whole_float_as_integer_id(F(3.0)).value());
    ExpectSame(I(0), whole_float_as_integer_id(F(-0.0)).value());
    ExpectSame(I(kI64Min), whole_float_as_integer_id(F(-0x1p63)).value());
    const double below_two_to_63 = std::nextafter(0x1p63, 0.0);
    ExpectSame(I(int64_t(below_two_to_63)), whole_float_as_integer_id(F(below_two_to_63)).value());
    // 2^63 and anything beyond, on either side, give nothing, as do fractions, NaN, the
    // infinities, and an Int64 passed in directly.
    for (double x : {0x1p63, 1e19, 0x1p64, 1e300, std::nextafter(-0x1p63, -kInf), -1e300}) {
        EXPECT_FALSE(whole_float_as_integer_id(F(x)).has_value()) << x;
    }
    for (double x : {3.5, kNaN, kInf, -kInf}) {
        EXPECT_FALSE(whole_float_as_integer_id(F(x)).has_value());
    }
    EXPECT_FALSE(whole_float_as_integer_id(I(3)).has_value());
}

}  // namespace
}  // namespace tw
