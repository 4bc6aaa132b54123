// Joining texts with a separator.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The texts of `range` (anything convertible to std::string_view) with
// `separator` between neighbours; no text gives the empty text.
template <class Range>
std::string join_texts(const Range& range, std::string_view separator) {
    std::string joined;
    bool first = true;
    for (const auto& text : range) {
        if (!first) joined += separator;
        joined += std::string_view(text);
        first = false;
    }
    return joined;
}

}  // namespace tw
