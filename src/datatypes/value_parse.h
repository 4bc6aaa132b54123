// Strict parsers of number and boolean texts, shared with the loaders, and
// of literals.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/ascii_case.h"
#include "datatypes/value.h"

namespace tw {

Value parse_value_literal(std::string_view text);
// Trims every leading and trailing ' and " character.
std::string_view strip_quotes(std::string_view text) noexcept;

std::optional<int64_t> parse_int64_text(std::string_view text) noexcept;
std::optional<double> parse_float_text(std::string_view text) noexcept;
// A decimal number text as parse_float_text reads it ("12.000", "1e3",
// "-0.5e1"; not "inf" or "nan"), by its exact value: that integer when it is
// whole and within 64 signed bits, else nullopt (never the nearest Int64).
std::optional<int64_t> parse_whole_number_text(std::string_view text) noexcept;
// Decimal digits after an optional "+", up to 4294967295.
std::optional<uint32_t> parse_unique_id_text(std::string_view text) noexcept;
// "1", "t", "y", "yes", "true" and "0", "f", "n", "no", "false", ASCII
// letters in any case.
std::optional<bool> parse_bool_text(std::string_view text) noexcept;

}  // namespace tw
