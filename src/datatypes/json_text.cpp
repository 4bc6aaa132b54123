/*
 * Appends JSON text to a caller's string. value_to_json picks a form by the value's kind and hands
 * texts to json_string, which copies each run of bytes needing no escape in one append and escapes
 * the rest one byte at a time.
 */
#include "datatypes/json_text.h"

#include <cmath>

#include "datatypes/dates.h"
#include "datatypes/value_text.h"

namespace tw {
namespace {

// Control bytes below 0x20, the quote and the backslash; bytes from 0x80 up pass through
// unchanged, so UTF-8 text keeps its bytes.
bool needs_json_escape(unsigned char c) noexcept {
    return c < 0x20 || c == '"' || c == '\\';
}

}  // namespace

void value_to_json(const Value& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Float64:
            // JSON has no literal for NaN or an infinity.
            if (std::isfinite(v.as_float64())) {
                append_float_positional(v.as_float64(), out);
            } else {
                out.append("null");
            }
            break;
        case ValueKind::String:
            json_string(v.as_string(), out);
            break;
        case ValueKind::DateTime:
            out.push_back('"');
            out.append(format_date(v.as_date_days()));
            out.push_back('"');
            break;
        case ValueKind::Null:
        case ValueKind::Absent:
            out.append("null");
            break;
        default:
            // Integers and booleans read the same in JSON.
            append_display_text(v, out);
            break;
    }
}

void json_string(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        const size_t plain = i;
        while (i < text.size() && !needs_json_escape(static_cast<unsigned char>(text[i]))) ++i;
        out.append(text.data() + plain, i - plain);
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i++]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out.append("\\n");
        } else {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
    out.push_back('"');
}

}  // namespace tw
