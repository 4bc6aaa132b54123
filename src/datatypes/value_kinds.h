// What the kinds of a Value have in common: which count as numbers, the
// integer and float views of a number, and the one vocabulary of kind names
// that messages, debug text and the recorded property types share.
#pragma once

#include <cstdint>

#include "datatypes/value.h"

namespace tw {

// The Absent marker behaves like Null wherever it might show up.
inline ValueKind kind_of(const Value& v) noexcept {
    return v.kind() == ValueKind::Absent ? ValueKind::Null : v.kind();
}

constexpr bool is_integer_kind(ValueKind k) noexcept {
    return k == ValueKind::UniqueId || k == ValueKind::Int64;
}

constexpr bool is_number_kind(ValueKind k) noexcept {
    return is_integer_kind(k) || k == ValueKind::Float64;
}

// UniqueId or Int64 as an exact signed integer (a uint32 always fits); the
// caller has checked the kind.
inline int64_t integer_of(const Value& v) noexcept {
    return v.kind() == ValueKind::UniqueId ? int64_t{v.as_unique_id()} : v.as_int64();
}

// A number as a double, an integer going to the nearest double; the caller
// has checked the kind.
inline double double_of(const Value& v) noexcept {
    switch (v.kind()) {
        case ValueKind::UniqueId:
            return static_cast<double>(v.as_unique_id());
        case ValueKind::Int64:
            return static_cast<double>(v.as_int64());
        default:
            return v.as_float64();
    }
}

// 2^63, exactly representable: the first whole double past the Int64 range
// (and -2^63 is INT64_MIN, which converts exactly).
inline constexpr double kTwoTo63 = 9223372036854775808.0;

// A double as an Int64 truncated toward zero, saturating at the Int64
// range; NaN gives 0.
inline int64_t saturating_int64(double x) noexcept {
    if (x != x) return 0;
    if (x >= kTwoTo63) return INT64_MAX;
    if (x <= -kTwoTo63) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// "UniqueId", "Int64", "Float64", "String", "Boolean", "DateTime", and
// "Null" for Null and Absent.
constexpr const char* value_kind_name(ValueKind k) noexcept {
    switch (k) {
        case ValueKind::UniqueId:
            return "UniqueId";
        case ValueKind::Int64:
            return "Int64";
        case ValueKind::Float64:
            return "Float64";
        case ValueKind::String:
            return "String";
        case ValueKind::Boolean:
            return "Boolean";
        case ValueKind::DateTime:
            return "DateTime";
        case ValueKind::Null:
        case ValueKind::Absent:
            break;
    }
    return "Null";
}

// The kinds a stored value can have besides Null: those a column can hold.
constexpr bool is_storable_kind(ValueKind k) noexcept {
    return k <= ValueKind::DateTime;
}

}  // namespace tw
