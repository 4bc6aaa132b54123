// Dates in the save record are written as format_date writes them: the text
// "YYYY-MM-DD", with an explicit sign and at least four digits for a year
// outside 0..9999 ("+10000-01-01", "-0001-12-31").
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

// The day count of a saved date text; an IO error with the date parser's
// message ("input is out of range", "premature end of input", ...) when the
// text is no valid date.
int32_t parse_saved_date(std::string_view text);

}  // namespace tw
