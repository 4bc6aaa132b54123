// Comparing words without regard to ASCII letter case, for keywords and
// function names; other characters compare as they are.
#pragma once

#include <string_view>

namespace tw {

inline char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` equals `lower` (written in small letters) ignoring ASCII case.
inline bool equals_ignore_ascii_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace tw
