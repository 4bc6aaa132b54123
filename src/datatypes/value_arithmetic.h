// Conversions between the numeric kinds and the arithmetic of values. None
// of them fails: what has no result gives Null.
#pragma once

#include <cstdint>

#include "datatypes/value.h"

namespace tw {

enum class WrappingOp { Add, Subtract, Multiply };

// Integer arithmetic that wraps around on overflow (two's complement for
// Int64), done in unsigned arithmetic so that overflow is defined.
constexpr uint64_t wrapping_u64(WrappingOp op, uint64_t x, uint64_t y) noexcept {
    switch (op) {
        case WrappingOp::Add:
            return x + y;
        case WrappingOp::Subtract:
            return x - y;
        case WrappingOp::Multiply:
            break;
    }
    return x * y;
}
constexpr int64_t wrapping_int64(WrappingOp op, int64_t x, int64_t y) noexcept {
    return static_cast<int64_t>(
        wrapping_u64(op, static_cast<uint64_t>(x), static_cast<uint64_t>(y)));
}
// Widened first: two uint32 operands would be promoted to int and overflow it.
constexpr uint32_t wrapping_uint32(WrappingOp op, uint32_t x, uint32_t y) noexcept {
    return static_cast<uint32_t>(wrapping_u64(op, x, y));
}

Value to_integer_value(const Value& v);
Value to_float_value(const Value& v);
Value add_values(const Value& a, const Value& b);
Value subtract_values(const Value& a, const Value& b);
Value multiply_values(const Value& a, const Value& b);

}  // namespace tw
