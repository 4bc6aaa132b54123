// UTF-8 checks for texts that end up in messages: a text cut for an excerpt,
// or one a third-party reader cut, must still decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t limit) noexcept;

// `text` with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string utf8_repaired(std::string_view text);

}  // namespace tw
