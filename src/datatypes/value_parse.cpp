// Strict parsers of number and boolean texts and of value literals.
#include "datatypes/value_parse.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "datatypes/ascii_case.h"

namespace tw {

namespace {

inline bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Drops a leading "+" or "-"; true for "-".
bool take_sign(std::string_view& text) noexcept {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// A decimal number text without its sign, split into its parts:
// digits [. digits] (at least one digit) [e|E [sign] digits].
struct DecimalText {
    std::string_view whole_digits;
    std::string_view fraction_digits;
    // Saturated far beyond any exponent that could matter to a double or to
    // a whole number within 64 bits, yet far from overflowing sums with it.
    int64_t exponent = 0;
};

// Accepts only a body that matches the grammar in full. For example, "1.5e-3" gives whole "1",
// fraction "5" and exponent -3. The forms ".5" and "5." are allowed, while "." and "e5" are not.
std::optional<DecimalText> split_decimal_text(std::string_view body) noexcept {
    // Once the exponent reaches this cap, further exponent digits are still consumed but no longer
    // added, so a text like "1e99999999999999999999" is read without overflowing `int64_t`.
    constexpr int64_t kExponentCap = 1'000'000'000'000;
    DecimalText parts;
    size_t j = 0;
    while (j < body.size() && is_digit(body[j])) ++j;
    parts.whole_digits = body.substr(0, j);
    if (j < body.size() && body[j] == '.') {
        const size_t start = ++j;
        while (j < body.size() && is_digit(body[j])) ++j;
        parts.fraction_digits = body.substr(start, j - start);
    }
    // At least one digit is needed before the exponent, which rejects the empty text, ".", and
    // texts that begin with "e".
    if (parts.whole_digits.empty() && parts.fraction_digits.empty()) return std::nullopt;
    if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
        ++j;
        bool negative = false;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) {
            negative = body[j] == '-';
            ++j;
        }
        const size_t start = j;
        while (j < body.size() && is_digit(body[j])) {
            if (parts.exponent < kExponentCap)
                parts.exponent = parts.exponent * 10 + (body[j] - '0');
            ++j;
        }
        // An "e" with no digits after it, as in "1e" or "1e+", is rejected.
        if (j == start) return std::nullopt;
        if (negative) parts.exponent = -parts.exponent;
    }
    // Any leftover character, as in "1.5x" or a second sign, rejects the whole text.
    if (j != body.size()) return std::nullopt;
    return parts;
}

}  // namespace

// Accepts only an optional sign followed by plain decimal digits, with leading zeros allowed. A
// point or an exponent makes the text fail.
std::optional<int64_t> parse_int64_text(std::string_view text) noexcept {
    const bool negative = take_sign(text);
    if (text.empty()) return std::nullopt;
    // Magnitude limit: 2^63 - 1, or 2^63 for a negative number.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t acc = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests acc * 10 + d <= limit without overflowing. For a positive text, with acc =
        // 922337203685477580: d = 7 passes, since (limit - 7) / 10 equals acc, while d = 8 fails.
        if (acc > (limit - d) / 10) return std::nullopt;
        acc = acc * 10 + d;
    }
    // Negating in unsigned arithmetic turns a magnitude of 2^63 into the lowest int64 without
    // signed overflow.
    if (negative) return static_cast<int64_t>(uint64_t{0} - acc);
    return static_cast<int64_t>(acc);
}

// The inf, infinity and nan spellings match in any letter case. A sign before "nan" is dropped.
std::optional<double> parse_float_text(std::string_view body) noexcept {
    const bool negative = take_sign(body);
    if (body.empty()) return std::nullopt;
    if (equals_ignore_ascii_case(body, "inf") || equals_ignore_ascii_case(body, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (equals_ignore_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // The grammar check keeps from_chars away from forms outside it, such as a second sign in
    // "--5". Its parts are also needed when the result is out of range.
    const auto parts = split_decimal_text(body);
    if (!parts) return std::nullopt;

    double value = 0.0;
    auto res =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // On this error, from_chars leaves `value` unset, so the result is rebuilt here. For
    // "123e400", the first digit sits at 10^2, and 2 + 400 >= 0 gives infinity. For
    // "0.00012e-400", the first digit sits at 10^-4, and the sum is negative, which gives 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow to infinity or underflow to zero: decide by the decimal
        // exponent of the first non-zero digit.
        const std::string_view whole = parts->whole_digits;
        const std::string_view fraction = parts->fraction_digits;
        int64_t magnitude = 0;
        bool found = false;
        if (const size_t k = whole.find_first_not_of('0'); k != std::string_view::npos) {
            magnitude = static_cast<int64_t>(whole.size() - k) - 1;
            found = true;
        } else if (const size_t f = fraction.find_first_not_of('0'); f != std::string_view::npos) {
            magnitude = -static_cast<int64_t>(f) - 1;
            found = true;
        }
        value = found && magnitude + parts->exponent >= 0 ? std::numeric_limits<double>::infinity()
                                                          : 0.0;
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    // The sign is applied last, so "-0" and "-1e-400" both yield negative zero.
    return negative ? -value : value;
}

// Accepts any decimal or exponent form whose value is a whole number. For "1.20e1", the digits are
// 1, 2, 0 with last = 1, so scale = 1 - 2 + 1 = 0, and the result is 12.
std::optional<int64_t> parse_whole_number_text(std::string_view body) noexcept {
    const bool negative = take_sign(body);
    const auto parts = split_decimal_text(body);
    if (!parts) return std::nullopt;
    const std::string_view whole = parts->whole_digits;
    const std::string_view fraction = parts->fraction_digits;
    const size_t digit_count = whole.size() + fraction.size();
    const int64_t exponent = parts->exponent;

    // The digits without the point, as one sequence; the value is that
    // sequence times 10^(exponent - digits after the point).
    const auto digit_at = [&](size_t k) {
        return k < whole.size() ? whole[k] : fraction[k - whole.size()];
    };
    size_t first = 0;
    while (first < digit_count && digit_at(first) == '0') ++first;
    // A text made only of zeros, such as "-0.00e99", is 0 whatever its exponent.
    if (first == digit_count) return 0;
    size_t last = digit_count - 1;
    while (digit_at(last) == '0') --last;
    const int64_t fraction_digits = static_cast<int64_t>(fraction.size());
    const int64_t trailing_zeros = static_cast<int64_t>(digit_count - 1 - last);
    // The significant digits first..last, then `scale` zeros.
    const int64_t scale = exponent - fraction_digits + trailing_zeros;
    // For "1.5", scale = 0 - 1 + 0 = -1, so the text is rejected.
    if (scale < 0) return std::nullopt;  // the last significant digit lies after the point
    const int64_t significant = static_cast<int64_t>(last - first + 1);
    // Twenty or more digits are at least 10^19, which lies past the int64 range. This check also
    // bounds the zero-pushing loop when the exponent is huge. A 19-digit value can still overflow,
    // and push catches that.
    if (significant + scale > 19) return std::nullopt;  // beyond 2^63 in magnitude

    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t acc = 0;
    const auto push = [&](uint64_t d) {
        if (acc > (limit - d) / 10) return false;
        acc = acc * 10 + d;
        return true;
    };
    for (size_t k = first; k <= last; ++k) {
        if (!push(static_cast<uint64_t>(digit_at(k) - '0'))) return std::nullopt;
    }
    for (int64_t k = 0; k < scale; ++k) {
        if (!push(0)) return std::nullopt;
    }
    if (negative) return static_cast<int64_t>(uint64_t{0} - acc);
    return static_cast<int64_t>(acc);
}

// Accepts an optional "+" and then digits, with no "-". Checking after each digit keeps `acc`
// below 2^32 times 10, so it never overflows.
std::optional<uint32_t> parse_unique_id_text(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t acc = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        acc = acc * 10 + static_cast<uint64_t>(c - '0');
        if (acc > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(acc);
}

std::optional<bool> parse_bool_text(std::string_view text) noexcept {
    // No accepted word is longer than "false", and this length check keeps writes inside the
    // 5-byte buffer. An empty text matches nothing.
    if (text.size() > 5) return std::nullopt;
    char lower[5];
    for (size_t i = 0; i < text.size(); ++i) lower[i] = ascii_lower(text[i]);
    const std::string_view t(lower, text.size());
    if (t == "1" || t == "t" || t == "y" || t == "yes" || t == "true") return true;
    if (t == "0" || t == "f" || t == "n" || t == "no" || t == "false") return false;
    return std::nullopt;
}

// Removes every quote character at either end, mixed or unbalanced. For example, `'"a"` gives `a`,
// and a text made only of quotes gives an empty view.
std::string_view strip_quotes(std::string_view text) noexcept {
    const auto is_quote = [](char c) { return c == '\'' || c == '"'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_quote(text[begin])) ++begin;
    while (end > begin && is_quote(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Checks run in a fixed order. The keywords must be exactly lowercase, so "TRUE" becomes a string.
// Integers are tried before floats, so "5" becomes int64 while "5.0", "1e3" and "inf" become
// float64.
Value parse_value_literal(std::string_view text) {
    if (text == "null") return Value::null();
    if (text == "true") return Value::boolean(true);
    if (text == "false") return Value::boolean(false);
    if (auto i = parse_int64_text(text)) return Value::int64(*i);
    if (auto f = parse_float_text(text)) return Value::float64(*f);
    // Exactly one layer of matching outer quotes is removed. A lone quote or mismatched quotes
    // keep the whole text as the string.
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == '"' || text.front() == '\'')) {
        return Value::string(text.substr(1, text.size() - 2));
    }
    return Value::string(text);
}

}  // namespace tw
