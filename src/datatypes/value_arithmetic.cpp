// Conversions between numeric kinds and the arithmetic of values.
#include "datatypes/value_arithmetic.h"

#include <cstdint>
#include <string>

#include "datatypes/value_kinds.h"
#include "datatypes/value_parse.h"

namespace tw {

namespace {

// Chooses the result kind from both operand kinds, with Absent counted as Null. Two Int64 operands
// stay Int64, two Strings under Add are joined, any other pair of numbers goes through doubles,
// and every other pair gives Null.
Value arithmetic(const Value& a, const Value& b, WrappingOp op) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    // Only Int64 with Int64 keeps integer arithmetic. A UniqueId operand sends the pair to the
    // double path, so UniqueId 3 plus Int64 4 gives Float64 7.0.
    if (ka == ValueKind::Int64 && kb == ValueKind::Int64) {
        return Value::int64(wrapping_int64(op, a.as_int64(), b.as_int64()));
    }
    // Strings join only under Add, so "a" minus "b" falls through to Null.
    if (op == WrappingOp::Add && ka == ValueKind::String && kb == ValueKind::String) {
        std::string_view sa = a.as_string();
        std::string_view sb = b.as_string();
        std::string joined;
        joined.reserve(sa.size() + sb.size());
        joined.append(sa);
        joined.append(sb);
        return Value::string(joined);
    }
    if (is_number_kind(ka) && is_number_kind(kb)) {
        const double x = double_of(a);
        const double y = double_of(b);
        switch (op) {
            case WrappingOp::Add:
                return Value::float64(x + y);
            case WrappingOp::Subtract:
                return Value::float64(x - y);
            case WrappingOp::Multiply:
                return Value::float64(x * y);
        }
    }
    // Reached for Null, Boolean or DateTime operands, and for a String paired with a number.
    return Value::null();
}

}  // namespace

Value to_integer_value(const Value& v) {
    switch (kind_of(v)) {
        case ValueKind::UniqueId:
            return Value::int64(v.as_unique_id());
        case ValueKind::Int64:
            return v;
        case ValueKind::Float64:
            // NaN gives 0 and values past the Int64 range clamp, so 1e300 becomes INT64_MAX and
            // -2.7 becomes -2.
            return Value::int64(saturating_int64(v.as_float64()));
        case ValueKind::String: {
            // The whole text must be an integer, so "12.0" gives Null.
            auto i = parse_int64_text(v.as_string());
            return i ? Value::int64(*i) : Value::null();
        }
        case ValueKind::Boolean:
            return Value::int64(v.as_bool() ? 1 : 0);
        default:
            return Value::null();
    }
}

// Booleans and DateTimes have no float form here and give Null.
Value to_float_value(const Value& v) {
    switch (kind_of(v)) {
        case ValueKind::UniqueId:
        case ValueKind::Int64:
            return Value::float64(double_of(v));
        case ValueKind::Float64:
            return v;
        case ValueKind::String: {
            auto f = parse_float_text(v.as_string());
            return f ? Value::float64(*f) : Value::null();
        }
        default:
            return Value::null();
    }
}

Value add_values(const Value& a, const Value& b) {
    return arithmetic(a, b, WrappingOp::Add);
}
Value subtract_values(const Value& a, const Value& b) {
    return arithmetic(a, b, WrappingOp::Subtract);
}
Value multiply_values(const Value& a, const Value& b) {
    return arithmetic(a, b, WrappingOp::Multiply);
}

}  // namespace tw
