// Short constructors for Values in test tables.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "datatypes/value.h"

namespace tw::test {

// Inline variables give one shared definition to every test file that includes the header.
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// Each wrapper forwards to the matching Value factory so a table row fits on one line; U takes a
// 32-bit number.
inline Value U(uint32_t v) {
    return Value::unique_id(v);
}
inline Value I(int64_t v) {
    return Value::int64(v);
}
inline Value F(double v) {
    return Value::float64(v);
}
inline Value S(std::string_view v) {
    return Value::string(v);
}
inline Value B(bool v) {
    return Value::boolean(v);
}
inline Value Null() {
    return Value::null();
}

}  // namespace tw::test
