// Conversions between the numeric kinds and the arithmetic of values. None
// of them fails: what has no result gives Null.
#pragma once

#include "datatypes/value.h"

namespace tw {

Value to_integer_value(const Value& v);
Value to_float_value(const Value& v);
Value add_values(const Value& a, const Value& b);
Value subtract_values(const Value& a, const Value& b);
Value multiply_values(const Value& a, const Value& b);

}  // namespace tw
