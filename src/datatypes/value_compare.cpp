// Loose equality and the order of values.
#include "datatypes/value_compare.h"

#include <cmath>
#include <cstdint>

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
        case ValueKind::String: {
            // std::char_traits<char> compares as unsigned char: UTF-8 byte order.
            int c = a.as_string().compare(b.as_string());
            return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
        }
        case ValueKind::Boolean:
            return order_of(a.as_bool(), b.as_bool());
        case ValueKind::DateTime:
            return order_of(a.as_date_days(), b.as_date_days());
        default:
            return Ordering::Unordered;
    }
}

Ordering compare_for_sort(const Value& a, const Value& b) noexcept {
    const Ordering order = compare_values(a, b);
    if (order != Ordering::Unordered) return order;
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    // Two numbers are unordered only when one is a NaN.
    if (!is_number_kind(ka) || !is_number_kind(kb)) return order;
    const bool a_nan = std::isnan(double_of(a));
    const bool b_nan = std::isnan(double_of(b));
    if (a_nan && b_nan) return Ordering::Equal;
    return a_nan ? Ordering::Greater : Ordering::Less;
}

}  // namespace tw
