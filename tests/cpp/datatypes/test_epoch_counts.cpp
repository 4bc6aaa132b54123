// Instants counted in a unit from the epoch, read as calendar days.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "datatypes/dates.h"
#include "datatypes/epoch_counts.h"

namespace tw {
namespace {

// kI64Max and kI64Min + 1 are the counts that push a unit's day arithmetic past the int32 day
// range; the tests pass kI64Min + 1, never kI64Min itself.
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// .value() throws std::bad_optional_access when the unit text is refused, so a bad unit in a case
// fails loudly; a nullopt from here means the count's day lies outside the range.
std::optional<int32_t> days_of(int64_t count, std::string_view unit) {
    return epoch_count_days(count, parse_epoch_unit(unit).value());
}

// Day number of a civil date, 0 at 1970-01-01, so expected days can be written as dates.
int32_t day(int32_t y, unsigned m, unsigned d) {
    return days_from_civil(y, m, d).value();
}

// Letter case picks the base, "M" months against "m" minutes, and a missing multiple means 1; a
// zero or negative multiple, a number after the name, a bare number, a long name or an unknown
// word is refused.
TEST(EpochUnits, NamesWithAnOptionalMultiple) {
    const auto seconds = parse_epoch_unit("25s");
    ASSERT_TRUE(seconds.has_value());
    EXPECT_EQ(seconds->base, EpochUnitBase::Seconds);
    EXPECT_EQ(seconds->multiple, 25);
    EXPECT_EQ(parse_epoch_unit("M")->base, EpochUnitBase::Months);
    EXPECT_EQ(parse_epoch_unit("m")->base, EpochUnitBase::Minutes);
    EXPECT_EQ(parse_epoch_unit("as")->multiple, 1);
    for (std::string_view text : {"", "0D", "-1D", "D2", "sec", "25", "generic"}) {
        EXPECT_FALSE(parse_epoch_unit(text).has_value()) << text;
    }
}

struct CountCase {
    int64_t count;
    std::string_view unit;
    int32_t days;
};

class EpochCountDays : public ::testing::TestWithParam<CountCase> {};

// Days round toward minus infinity: 86399 s is still day 0, -86400 s is day -1 and -86401 s is day
// -2; -1441 minutes is one minute before day -1 starts at -1440, so day -2. The largest attosecond
// count is about 9.2 seconds, so day 0.
TEST_P(EpochCountDays, FallOnTheDayHoldingTheInstant) {
    EXPECT_EQ(days_of(GetParam().count, GetParam().unit), GetParam().days);
}

// Counts before the epoch round down: the last instant of 1969 is on its
// last day, not on the epoch's.
INSTANTIATE_TEST_SUITE_P(
    Units, EpochCountDays,
    ::testing::Values(CountCase{50, "Y", day(2020, 1, 1)}, CountCase{-1, "Y", day(1969, 1, 1)},
                      CountCase{5, "2Y", day(1980, 1, 1)}, CountCase{605, "M", day(2020, 6, 1)},
                      CountCase{-1, "M", day(1969, 12, 1)}, CountCase{-13, "M", day(1968, 12, 1)},
                      CountCase{-1, "3M", day(1969, 10, 1)}, CountCase{1, "W", 7},
                      CountCase{-1, "W", -7}, CountCase{-1, "D", -1}, CountCase{3, "10D", 30},
                      CountCase{-1, "h", -1}, CountCase{24, "h", 1}, CountCase{-1441, "m", -2},
                      CountCase{86399, "s", 0}, CountCase{-86400, "s", -1},
                      CountCase{-86401, "s", -2}, CountCase{-1, "ms", -1}, CountCase{-1, "us", -1},
                      CountCase{1590969600000000000, "ns", day(2020, 6, 1)},
                      CountCase{-1, "ns", -1}, CountCase{-1, "ps", -1}, CountCase{-1, "fs", -1},
                      CountCase{kI64Min + 1, "as", -1}, CountCase{kI64Max, "as", 0},
                      CountCase{-1, "25s", -1}));

// A day outside int32 comes back empty for every unit here, even with a multiple as large as
// 1000000 years; INT32_MAX days itself is still accepted.
TEST(EpochCountDays, DaysBeyondTheDayCountAreRefused) {
    for (std::string_view unit : {"Y", "M", "W", "D", "1000D", "h"}) {
        EXPECT_FALSE(days_of(kI64Max, unit).has_value()) << unit;
        EXPECT_FALSE(days_of(kI64Min + 1, unit).has_value()) << unit;
    }
    EXPECT_FALSE(days_of(kI64Max, "1000000Y").has_value());
    EXPECT_EQ(days_of(std::numeric_limits<int32_t>::max(), "D"),
              std::numeric_limits<int32_t>::max());
}

// Units longer than a day, units that do not divide 86400 s evenly such as 7 s, and fs and as,
// whose 8.64e19 and 8.64e22 per day lie past the Int64 maximum, give no count.
TEST(UnitsPerDay, OnlyWholeCountsOfADayOrLess) {
    EXPECT_EQ(units_per_day(parse_epoch_unit("D").value()), 1);
    EXPECT_EQ(units_per_day(parse_epoch_unit("2h").value()), 12);
    EXPECT_EQ(units_per_day(parse_epoch_unit("ns").value()), 86400000000000);
    for (std::string_view unit : {"Y", "M", "W", "2D", "7s", "fs", "as"}) {
        EXPECT_FALSE(units_per_day(parse_epoch_unit(unit).value()).has_value()) << unit;
    }
}

}  // namespace
}  // namespace tw
