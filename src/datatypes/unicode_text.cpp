/*
 * Wraps ICU for UTF-8 text. Case mapping converts to ICU's UTF-16 string and back. Counting,
 * classifying and trimming decode the bytes in place through next_code_point, which turns every
 * ill-formed sequence into U+FFFD, so callers never see ICU's negative result.
 */
#include "datatypes/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tw {

namespace {

icu::UnicodeString to_unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string unicode_lowercase(std::string_view utf8) {
    // The explicit root locale keeps the result independent of the process's default locale.
    return to_utf8(to_unicode(utf8).toLower(icu::Locale::getRoot()));
}

std::string unicode_uppercase(std::string_view utf8) {
    return to_utf8(to_unicode(utf8).toUpper(icu::Locale::getRoot()));
}

size_t count_code_points(std::string_view utf8) noexcept {
    size_t count = 0;
    // count rises once per call, and each call moves i forward by at least one byte, so the loop
    // ends.
    for (size_t i = 0; i < utf8.size(); ++count) next_code_point(utf8, i);
    return count;
}

bool is_unicode_alphanumeric(char32_t cp) noexcept {
    const auto c = static_cast<UChar32>(cp);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

char32_t next_code_point(std::string_view utf8, size_t& i) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    auto at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    i = static_cast<size_t>(at);
    // U8_NEXT leaves a negative value for an ill-formed sequence.
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string_view trim_unicode_whitespace(std::string_view utf8) noexcept {
    const auto is_space = [](char32_t cp) {
        return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
    };
    size_t begin = 0;
    while (begin < utf8.size()) {
        size_t next = begin;
        if (!is_space(next_code_point(utf8, next))) break;
        begin = next;
    }
    size_t end = utf8.size();
    while (end > begin) {
        // Step back to the first byte of the last character.
        size_t start = end - 1;
        while (start > begin && (static_cast<uint8_t>(utf8[start]) & 0xC0) == 0x80) --start;
        // The backward scan stops at begin, so it never reaches characters already trimmed from
        // the front. With "a" followed by a no-break space (C2 A0), end 3 steps back to start 1,
        // the space is trimmed, and the result is "a".
        size_t probe = start;
        if (!is_space(next_code_point(utf8, probe))) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

}  // namespace tw
