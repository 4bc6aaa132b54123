// Comparisons, text forms, arithmetic and literal parsing over `Value`.
// All of these are pure functions and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.h"

namespace tw {

// Loose equality: numbers compare across UniqueId, Int64 and Float64.
bool values_equal(const Value& a, const Value& b) noexcept;

enum class Ordering : int8_t { Less = -1, Equal = 0, Greater = 1, Unordered = 2 };

// Null sorts below everything; a String against a DateTime is parsed as a date.
Ordering compare_values(const Value& a, const Value& b) noexcept;

// "Int64(5)", "String(\"a\")", "Null", ... as used inside messages.
std::string debug_text(const Value& v);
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

Value to_integer_value(const Value& v);
Value to_float_value(const Value& v);
Value add_values(const Value& a, const Value& b);
Value subtract_values(const Value& a, const Value& b);
Value multiply_values(const Value& a, const Value& b);

Value parse_value_literal(std::string_view text);
// Trims every leading and trailing ' and " character.
std::string_view strip_quotes(std::string_view text) noexcept;

// Strict text parsers shared with the loaders.
std::optional<int64_t> parse_int64_text(std::string_view text) noexcept;
std::optional<double> parse_float_text(std::string_view text) noexcept;

// Shortest text that reads back as the same double; NaN gives "NaN", the
// infinities "inf" and "-inf".
// exponent_form = true: the Float64 payload of debug_text ("1.0", "0.25",
//   "1e16", "1.5e-5", "-0.0"; exponent at >= 1e16 or < 1e-4).
// exponent_form = false: positional, never an exponent, no fraction when whole
//   ("1", "2.5", "-0", 1e21 as a 1 and twenty-one zeros), as Part 2 asks for
//   ids and CSV texts. value_to_string differs: whole values print their exact
//   digits and ".0".
std::string format_float_shortest(double x, bool exponent_form);

}  // namespace tw
