/*
 * Turns numpy-style unit texts into a base and a multiple, and converts a count of such units
 * since the epoch into a day number. Counts are widened to __int128 so that count times multiple
 * cannot overflow. Units of a day or less divide by units per day with floor division. Weeks
 * multiply by seven, and months or years go through month_start and the calendar conversion.
 */
#include "datatypes/epoch_counts.h"

#include <charconv>
#include <limits>

#include "datatypes/dates.h"
#include "datatypes/floor_division.h"

namespace tw {

namespace {

// Wide enough for any int64 count times any int64 multiple, and for the
// 8.64e22 attoseconds of a day.
using Wide = __int128;

struct NamedUnit {
    std::string_view name;
    EpochUnitBase base;
};

// Matching is exact and case-sensitive: "M" is months and "m" minutes, and a name with extra
// characters matches nothing.
constexpr NamedUnit kUnits[] = {
    {"Y", EpochUnitBase::Years},         {"M", EpochUnitBase::Months},
    {"W", EpochUnitBase::Weeks},         {"D", EpochUnitBase::Days},
    {"h", EpochUnitBase::Hours},         {"m", EpochUnitBase::Minutes},
    {"s", EpochUnitBase::Seconds},       {"ms", EpochUnitBase::Milliseconds},
    {"us", EpochUnitBase::Microseconds}, {"ns", EpochUnitBase::Nanoseconds},
    {"ps", EpochUnitBase::Picoseconds},  {"fs", EpochUnitBase::Femtoseconds},
    {"as", EpochUnitBase::Attoseconds},
};

// Units of the base in a day; 0 for the units longer than a day.
Wide base_units_per_day(EpochUnitBase base) noexcept {
    constexpr Wide kSecondsPerDay = 86400;
    constexpr Wide kThousand = 1000;
    switch (base) {
        case EpochUnitBase::Years:
        case EpochUnitBase::Months:
        case EpochUnitBase::Weeks:
            return 0;
        case EpochUnitBase::Days:
            return 1;
        case EpochUnitBase::Hours:
            return 24;
        case EpochUnitBase::Minutes:
            return 1440;
        case EpochUnitBase::Seconds:
            return kSecondsPerDay;
        case EpochUnitBase::Milliseconds:
            return kSecondsPerDay * kThousand;
        case EpochUnitBase::Microseconds:
            return kSecondsPerDay * kThousand * kThousand;
        case EpochUnitBase::Nanoseconds:
            return kSecondsPerDay * kThousand * kThousand * kThousand;
        case EpochUnitBase::Picoseconds:
            return kSecondsPerDay * kThousand * kThousand * kThousand * kThousand;
        case EpochUnitBase::Femtoseconds:
            return kSecondsPerDay * kThousand * kThousand * kThousand * kThousand * kThousand;
        case EpochUnitBase::Attoseconds:
            return kSecondsPerDay * kThousand * kThousand * kThousand * kThousand * kThousand *
                   kThousand;
    }
    return 0;
}

std::optional<int32_t> as_day(Wide days) noexcept {
    if (days < std::numeric_limits<int32_t>::min() || days > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(days);
}

// Steps of weeks, months or years beyond this many from the epoch end far
// beyond the int32 day count; refusing them first keeps the products below
// from overflowing.
constexpr Wide kStepLimit = Wide{1} << 32;

bool beyond_limit(Wide steps) noexcept {
    return steps < -kStepLimit || steps > kStepLimit;
}

// The first day of the month `months` months after January 1970.
std::optional<int32_t> month_start(Wide months) noexcept {
    // With months = -1, floor_div gives years = -1 and month 12, so the day is 1 December 1969.
    // Floor division keeps the month in 1..12 for negative counts.
    const Wide years = floor_div(months, 12);
    const auto month = static_cast<unsigned>(months - years * 12) + 1;
    return days_from_civil_full_range(static_cast<int64_t>(1970 + years), month, 1);
}

}  // namespace

std::optional<EpochUnit> parse_epoch_unit(std::string_view text) noexcept {
    EpochUnit unit;
    const char* const end = text.data() + text.size();
    const char* name = text.data();
    // Only a digit starts a multiple. A leading sign is left to the name match, which fails.
    // from_chars refuses a multiple too large for int64, and zero is refused here.
    if (name != end && *name >= '0' && *name <= '9') {
        const auto [rest, error] = std::from_chars(name, end, unit.multiple);
        if (error != std::errc() || unit.multiple <= 0) return std::nullopt;
        name = rest;
    }
    const std::string_view base(name, static_cast<size_t>(end - name));
    for (const NamedUnit& entry : kUnits) {
        if (base == entry.name) {
            unit.base = entry.base;
            return unit;
        }
    }
    return std::nullopt;
}

std::optional<int32_t> epoch_count_days(int64_t count, EpochUnit unit) noexcept {
    // Count 3 with unit "25s" gives 75 steps of the seconds base.
    const Wide steps = static_cast<Wide>(count) * unit.multiple;
    const Wide per_day = base_units_per_day(unit.base);
    // Only week, month and year units need the limit. For shorter units, dividing by per_day only
    // shrinks the product.
    if (per_day == 0 && beyond_limit(steps)) return std::nullopt;
    switch (unit.base) {
        case EpochUnitBase::Years:
            return month_start(steps * 12);
        case EpochUnitBase::Months:
            return month_start(steps);
        case EpochUnitBase::Weeks:
            return as_day(steps * 7);
        default:
            // Rounds toward negative infinity: -1 second with per_day 86400 gives day -1
            // (1969-12-31), not day 0.
            return as_day(floor_div(steps, per_day));
    }
}

std::optional<int64_t> units_per_day(EpochUnit unit) noexcept {
    const Wide per_day = base_units_per_day(unit.base);
    // A day must be a whole number of units: "7h" fails because 24 is not divisible by 7, while
    // "6h" gives 4. Week, month and year units always give nullopt.
    if (per_day == 0 || per_day % unit.multiple != 0) return std::nullopt;
    const Wide units = per_day / unit.multiple;
    // Femtosecond and attosecond bases give more per day (8.64e19 and 8.64e22) than int64 holds,
    // unless the multiple divides that down.
    if (units > std::numeric_limits<int64_t>::max()) return std::nullopt;
    return static_cast<int64_t>(units);
}

}  // namespace tw
