// Loose equality and the order of values.
#include "datatypes/value_compare.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "datatypes/dates.h"
#include "datatypes/value_kinds.h"

namespace tw {

namespace {

template <typename T>
inline Ordering order_of(const T& a, const T& b) noexcept {
    if (a < b) return Ordering::Less;
    if (b < a) return Ordering::Greater;
    return Ordering::Equal;
}

// std::char_traits<char> compares as unsigned char: UTF-8 byte order.
Ordering text_order(std::string_view a, std::string_view b) noexcept {
    const int c = a.compare(b);
    return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
}

// The kinds in the order a sort puts them; the numbers share one rank.
int sort_rank(ValueKind kind) noexcept {
    switch (kind) {
        case ValueKind::Null:
        case ValueKind::Absent:
            return 0;
        case ValueKind::Boolean:
            return 1;
        case ValueKind::UniqueId:
        case ValueKind::Int64:
        case ValueKind::Float64:
            return 2;
        case ValueKind::String:
            return 3;
        case ValueKind::DateTime:
            return 4;
    }
    return 0;
}

// b against a, for an ordering of a against b that is not Unordered.
Ordering reversed(Ordering order) noexcept {
    return static_cast<Ordering>(-static_cast<int8_t>(order));
}

// An integer against a double that is not a NaN, by their exact values: a
// large integer rounds when converted, and a tie made by that rounding would
// tie integers that differ.
Ordering integer_against_double(int64_t i, double d) noexcept {
    if (d >= kTwoTo63) return Ordering::Less;
    if (d < -kTwoTo63) return Ordering::Greater;
    const double whole = std::trunc(d);  // in the int64 range now
    const int64_t w = static_cast<int64_t>(whole);
    if (i != w) return order_of(i, w);
    return order_of(0.0, d - whole);  // the fraction is exact
}

// Two numbers in sort order: by value, a NaN above every other number and
// equal to another NaN.
Ordering numbers_for_sort(const Value& a, const Value& b) noexcept {
    const bool a_float = a.kind() == ValueKind::Float64;
    const bool b_float = b.kind() == ValueKind::Float64;
    if (!a_float && !b_float) return order_of(integer_of(a), integer_of(b));
    const bool a_nan = a_float && std::isnan(a.as_float64());
    const bool b_nan = b_float && std::isnan(b.as_float64());
    if (a_nan || b_nan) {
        if (a_nan && b_nan) return Ordering::Equal;
        return a_nan ? Ordering::Greater : Ordering::Less;
    }
    if (a_float && b_float) return order_of(a.as_float64(), b.as_float64());
    if (b_float) return integer_against_double(integer_of(a), b.as_float64());
    return reversed(integer_against_double(integer_of(b), a.as_float64()));
}

}  // namespace

bool values_equal(const Value& a, const Value& b) noexcept {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == kb) {
        if (ka == ValueKind::Null) return true;
        return a.eq(b);
    }
    if (is_integer_kind(ka) && is_integer_kind(kb)) return integer_of(a) == integer_of(b);
    if (ka == ValueKind::Int64 && kb == ValueKind::Float64) {
        return static_cast<double>(a.as_int64()) == b.as_float64();
    }
    if (ka == ValueKind::Float64 && kb == ValueKind::Int64) {
        return a.as_float64() == static_cast<double>(b.as_int64());
    }
    if ((ka == ValueKind::UniqueId && kb == ValueKind::Float64) ||
        (ka == ValueKind::Float64 && kb == ValueKind::UniqueId)) {
        const double f = ka == ValueKind::Float64 ? a.as_float64() : b.as_float64();
        const uint32_t u = ka == ValueKind::UniqueId ? a.as_unique_id() : b.as_unique_id();
        // fract() == 0 excludes NaN and the infinities.
        return f - std::trunc(f) == 0.0 && f == static_cast<double>(u);
    }
    return false;
}

Ordering compare_values(const Value& a, const Value& b) noexcept {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == ValueKind::Null) return kb == ValueKind::Null ? Ordering::Equal : Ordering::Less;
    if (kb == ValueKind::Null) return Ordering::Greater;
    if (is_number_kind(ka) && is_number_kind(kb)) {
        if (is_integer_kind(ka) && is_integer_kind(kb))
            return order_of(integer_of(a), integer_of(b));
        const double x = double_of(a);
        const double y = double_of(b);
        if (std::isnan(x) || std::isnan(y)) return Ordering::Unordered;
        return order_of(x, y);
    }
    if (ka != kb) {
        if (ka == ValueKind::String && kb == ValueKind::DateTime) {
            auto d = parse_date_any_format(a.as_string());
            return d ? order_of(*d, b.as_date_days()) : Ordering::Unordered;
        }
        if (ka == ValueKind::DateTime && kb == ValueKind::String) {
            auto d = parse_date_any_format(b.as_string());
            return d ? order_of(a.as_date_days(), *d) : Ordering::Unordered;
        }
        return Ordering::Unordered;
    }
    switch (ka) {
        case ValueKind::String:
            return text_order(a.as_string(), b.as_string());
        case ValueKind::Boolean:
            return order_of(a.as_bool(), b.as_bool());
        case ValueKind::DateTime:
            return order_of(a.as_date_days(), b.as_date_days());
        default:
            return Ordering::Unordered;
    }
}

Ordering compare_for_sort(const Value& a, const Value& b) noexcept {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    const int ra = sort_rank(ka);
    const int rb = sort_rank(kb);
    if (ra != rb) return ra < rb ? Ordering::Less : Ordering::Greater;
    switch (ka) {
        case ValueKind::Null:
            return Ordering::Equal;
        case ValueKind::Boolean:
            return order_of(a.as_bool(), b.as_bool());
        case ValueKind::String:
            return text_order(a.as_string(), b.as_string());
        case ValueKind::DateTime:
            return order_of(a.as_date_days(), b.as_date_days());
        default:
            return numbers_for_sort(a, b);
    }
}

}  // namespace tw
