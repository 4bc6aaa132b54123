// Calendar dates as day counts from 1970-01-01 (proleptic Gregorian).
//
// The conversions are Howard Hinnant's civil-calendar algorithms (the ones
// behind std::chrono::year_month_day), done in 64-bit arithmetic so that every
// int32 day count converts back and forth without overflow.
#include "datatypes/dates.h"

#include <charconv>

#include "datatypes/floor_division.h"

namespace tw {

namespace {

// Years accepted by days_from_civil: every day count of such a year fits in
// an int32 (2^31 days are about 5.8 million years).
constexpr int64_t kMaxAbsYear = 5'000'000;

constexpr bool is_leap(int64_t y) noexcept {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

constexpr unsigned days_in_month(int64_t y, unsigned m) noexcept {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29u : kDays[m - 1];
}

int64_t days_from_civil_unchecked(int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;                                    // [0, 399]
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    return era * 146097 + doe - 719468;
}

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A tiny cursor over the text for the strptime-like formats below.
struct Scanner {
    std::string_view s;
    size_t pos = 0;

    void skip_blanks() noexcept {
        while (pos < s.size() && is_blank(s[pos])) ++pos;
    }
    // Between min_digits and max_digits ASCII digits, greedily.
    bool number(size_t max_digits, int64_t& out) noexcept {
        size_t start = pos;
        int64_t v = 0;
        while (pos < s.size() && pos - start < max_digits && s[pos] >= '0' && s[pos] <= '9') {
            v = v * 10 + (s[pos] - '0');
            ++pos;
        }
        if (pos == start) return false;
        out = v;
        return true;
    }
    bool literal(char c) noexcept {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool at_end() const noexcept { return pos == s.size(); }
};

// Numeric fields follow the chrono crate's strptime rules: blanks before a
// number are skipped; a month or day has one or two digits; a year has one to
// four digits, or, after an explicit sign, any number of digits.
bool scan_year(Scanner& sc, int64_t& year) noexcept {
    sc.skip_blanks();
    if (sc.literal('-') || sc.literal('+')) {
        bool negative = sc.s[sc.pos - 1] == '-';
        // Cap the digit count so the value cannot overflow; such years are
        // rejected below anyway.
        int64_t v = 0;
        if (!sc.number(12, v)) return false;
        if (sc.pos < sc.s.size() && sc.s[sc.pos] >= '0' && sc.s[sc.pos] <= '9') return false;
        year = negative ? -v : v;
        return true;
    }
    return sc.number(4, year);
}

bool scan_two(Scanner& sc, int64_t& v) noexcept {
    sc.skip_blanks();
    return sc.number(2, v);
}

enum class Field { Y, M, D };

std::optional<int32_t> parse_with(std::string_view text, const Field (&order)[3],
                                  char sep) noexcept {
    Scanner sc{text};
    int64_t y = 0, m = 0, d = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !sc.literal(sep)) return std::nullopt;
        bool ok = false;
        switch (order[i]) {
            case Field::Y:
                ok = scan_year(sc, y);
                break;
            case Field::M:
                ok = scan_two(sc, m);
                break;
            case Field::D:
                ok = scan_two(sc, d);
                break;
        }
        if (!ok) return std::nullopt;
    }
    if (!sc.at_end()) return std::nullopt;
    if (y < -kMaxAbsYear || y > kMaxAbsYear || m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    return days_from_civil(static_cast<int32_t>(y), static_cast<unsigned>(m),
                           static_cast<unsigned>(d));
}

constexpr Field kYmd[3] = {Field::Y, Field::M, Field::D};
constexpr Field kDmy[3] = {Field::D, Field::M, Field::Y};
constexpr Field kMdy[3] = {Field::M, Field::D, Field::Y};

void append_padded(std::string& out, int64_t v, int width) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    int len = static_cast<int>(res.ptr - buf);
    for (int i = len; i < width; ++i) out.push_back('0');
    out.append(buf, res.ptr);
}

}  // namespace

std::optional<int32_t> days_from_civil(int32_t year, unsigned month, unsigned day) noexcept {
    if (year < -kMaxAbsYear || year > kMaxAbsYear) return std::nullopt;
    return days_from_civil_full_range(year, month, day);
}

std::optional<int32_t> days_from_civil_full_range(int64_t year, unsigned month,
                                                  unsigned day) noexcept {
    // Far beyond the int32 range, and small enough that nothing below overflows.
    constexpr int64_t kYearLimit = 10'000'000;
    if (year < -kYearLimit || year > kYearLimit) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
    const int64_t days = days_from_civil_unchecked(year, month, day);
    if (days < INT32_MIN || days > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(days);
}

CivilDate civil_from_days(int32_t days) noexcept {
    const int64_t z = static_cast<int64_t>(days) + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;                                       // [0, 146096]
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
    const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    return CivilDate{static_cast<int32_t>(y), m, d};
}

std::string format_date(int32_t days) {
    CivilDate c = civil_from_days(days);
    std::string out;
    out.reserve(12);
    if (c.year >= 0 && c.year <= 9999) {
        append_padded(out, c.year, 4);
    } else {
        // Like chrono's %Y: an explicit sign outside 0..9999.
        out.push_back(c.year < 0 ? '-' : '+');
        append_padded(out, c.year < 0 ? -static_cast<int64_t>(c.year) : c.year, 4);
    }
    out.push_back('-');
    append_padded(out, c.month, 2);
    out.push_back('-');
    append_padded(out, c.day, 2);
    return out;
}

std::optional<int32_t> parse_iso_date(std::string_view text) noexcept {
    return parse_with(text, kYmd, '-');
}

std::optional<int32_t> parse_date_any_format(std::string_view text) noexcept {
    if (auto d = parse_with(text, kYmd, '-')) return d;
    if (auto d = parse_with(text, kYmd, '/')) return d;
    if (auto d = parse_with(text, kDmy, '-')) return d;
    if (auto d = parse_with(text, kMdy, '/')) return d;
    return std::nullopt;
}

}  // namespace tw
