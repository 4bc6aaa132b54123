// Calendar dates as day counts from 1970-01-01 (proleptic Gregorian).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct CivilDate {
    int32_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

// nullopt for an impossible date (month 13, February 30, ...).
std::optional<int32_t> days_from_civil(int32_t year, unsigned month, unsigned day) noexcept;
// The same for every year whose dates still fit the int32 day count (about
// 5.8 million years either way), so that any stored date converts back.
std::optional<int32_t> days_from_civil_full_range(int64_t year, unsigned month,
                                                  unsigned day) noexcept;
CivilDate civil_from_days(int32_t days) noexcept;

// "%Y-%m-%d" with a four-digit, zero-padded year for years 0..9999.
std::string format_date(int32_t days);

// The date formats understood when a text is compared with a date:
// "%Y-%m-%d", "%Y/%m/%d", "%d-%m-%Y", "%m/%d/%Y", tried in this order, each
// matching the whole text.
std::optional<int32_t> parse_date_any_format(std::string_view text) noexcept;

// "%Y-%m-%d" only, the whole text.
std::optional<int32_t> parse_iso_date(std::string_view text) noexcept;

}  // namespace tw
