/*
 * Cuts and repairs UTF-8 text, with decode_utf8 as the test of a well-formed sequence.
 */
#include "datatypes/utf8.h"

namespace tw {

std::string_view utf8_prefix(std::string_view text, size_t limit) noexcept {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string utf8_repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t cp;
        const size_t length = decode_utf8(text, pos, cp);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

}  // namespace tw
