// Unicode-aware text tests and case mapping of UTF-8 text, by ICU.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Full lower-casing without locale rules (a final sigma becomes ς).
std::string unicode_lowercase(std::string_view utf8);
// Full upper-casing without locale rules (ß becomes SS).
std::string unicode_uppercase(std::string_view utf8);
// The number of characters; a malformed byte counts as one.
size_t count_code_points(std::string_view utf8) noexcept;

// Letters and digits in the Unicode sense: the Alphabetic property or a
// numeric general category (Nd, Nl, No).
bool is_unicode_alphanumeric(char32_t cp) noexcept;

// Drops leading and trailing characters with the White_Space property.
std::string_view trim_unicode_whitespace(std::string_view utf8) noexcept;

// Calls fn(code point) for each character of valid UTF-8 text while fn
// returns true; returns false when fn stopped the walk.
template <class Fn>
bool for_each_code_point(std::string_view utf8, Fn&& fn);

// The code point at utf8[i], advancing i past it; U+FFFD for a malformed
// sequence (one byte consumed).
char32_t next_code_point(std::string_view utf8, size_t& i) noexcept;

template <class Fn>
bool for_each_code_point(std::string_view utf8, Fn&& fn) {
    size_t i = 0;
    while (i < utf8.size()) {
        if (!fn(next_code_point(utf8, i))) return false;
    }
    return true;
}

}  // namespace tw
