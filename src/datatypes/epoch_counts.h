// Instants counted in a fixed unit from 1970-01-01T00:00, as numpy's
// datetime64 keeps them: the unit is a calendar one (years, months), weeks,
// days or a fraction of a day down to attoseconds, with an optional multiple
// ("25s" counts in steps of 25 seconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

enum class EpochUnitBase {
    Years,
    Months,
    Weeks,
    Days,
    Hours,
    Minutes,
    Seconds,
    Milliseconds,
    Microseconds,
    Nanoseconds,
    Picoseconds,
    Femtoseconds,
    Attoseconds,
};

struct EpochUnit {
    EpochUnitBase base = EpochUnitBase::Days;
    int64_t multiple = 1;
};

// "Y", "M", "W", "D", "h", "m", "s", "ms", "us", "ns", "ps", "fs" or "as",
// after an optional positive multiple ("10D"); nullopt for any other text.
std::optional<EpochUnit> parse_epoch_unit(std::string_view text) noexcept;

// The day (from 1970-01-01) holding the instant `count` units from the
// epoch, rounded down so that an instant before the epoch falls on the day
// before; nullopt when that day is beyond the int32 day count.
std::optional<int32_t> epoch_count_days(int64_t count, EpochUnit unit) noexcept;

// How many units make a day, for a unit of a day or less whose day is a
// whole number of them that fits an int64 (so that a column of counts is
// read by one division each); nullopt otherwise.
std::optional<int64_t> units_per_day(EpochUnit unit) noexcept;

}  // namespace tw
