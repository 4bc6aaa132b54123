// Parsing pattern text into a Pattern.
#pragma once

#include <cstddef>
#include <string_view>

#include "graph/pattern/pattern.h"

namespace tw {

// Limits on what one pattern may ask for, so that no input can make the
// matcher recurse or walk without bound.
inline constexpr size_t kMaxPatternEdges = 100;
inline constexpr size_t kMaxHops = 1000;

// The whole text must be one pattern; throws PatternSyntaxError with the
// parser's message otherwise. Parameters stay unresolved.
Pattern parse_pattern(std::string_view text);

}  // namespace tw
