// The text forms of values.
#pragma once

#include <string>
#include <string_view>

#include "datatypes/value.h"

namespace tw {

// "Int64(5)", "String(\"a\")", "Null", ... as used inside messages.
std::string debug_text(const Value& v);
// The String payload of debug_text: the text in double quotes, with
// backslash escapes ("\"a\\tb\"").
std::string quoted_debug_text(std::string_view text);
// "5", "2.0", "a", "null": the plain text of a value.
std::string value_to_string(const Value& v);
// Appends exactly value_to_string(v) to `sink`.
void append_display_text(const Value& v, std::string& sink);
// The text of a value in unique-value listings: "2.50", "\"a\"", "NULL".
std::string value_display_text(const Value& v);
// The text of an id or title used as a key or label: integers in decimal, a
// float in its shortest positional form ("1" for 1.0), a string as it is,
// anything else in its debug text.
std::string value_key_text(const Value& v);

// Shortest text that reads back as the same double; NaN gives "NaN", the
// infinities "inf" and "-inf".
// exponent_form = true: the Float64 payload of debug_text ("1.0", "0.25",
//   "1e16", "1.5e-5", "-0.0"; exponent at >= 1e16 or < 1e-4).
// exponent_form = false: positional, never an exponent, no fraction when whole
//   ("1", "2.5", "-0", 1e21 as a 1 and twenty-one zeros), the form of ids
//   and CSV texts. value_to_string differs: whole values print their exact
//   digits and ".0".
std::string format_float_shortest(double x, bool exponent_form);
// Appends format_float_shortest(x, false) to `sink`.
void append_float_positional(double x, std::string& sink);

}  // namespace tw
