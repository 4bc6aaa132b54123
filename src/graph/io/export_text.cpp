#include "graph/io/export_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "datatypes/value_text.h"

namespace tw {

ExportSink::ExportSink(size_t reserve) {
    text_.reserve(reserve);
}

ExportSink::ExportSink(AtomicFileWriter& file, size_t reserve) : file_(&file) {
    text_.reserve(std::max(reserve, kChunk + kChunk / 4));
}

void ExportSink::append_decimal(uint64_t n) {
    tw::append_decimal(n, text_);
}

void ExportSink::finish() {
    if (file_) drain();
}

void ExportSink::drain() {
    file_->write(text_);
    text_.clear();
}

void append_decimal(uint64_t n, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

namespace {

// Bytes that a text function cannot copy as they are, per format.
using ByteTable = std::array<bool, 256>;

// A reader changes a raw carriage return in both places (to a line feed in
// element content, to a blank in an attribute value); with `in_attribute`,
// tab and line feed are special too, as it keeps them in element content but
// turns them into blanks in an attribute value. The other C0 controls are
// ones XML does not allow.
constexpr ByteTable xml_special(bool in_attribute) {
    ByteTable t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['\t'] = t['\n'] = in_attribute;
    t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = true;
    // Non-ASCII is checked for well-formed UTF-8 and for the code points
    // XML does not allow.
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    return t;
}

constexpr ByteTable kXmlTextSpecial = xml_special(false);
constexpr ByteTable kXmlAttributeSpecial = xml_special(true);

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the next character when `text` starts with well-formed UTF-8
// (shortest form, no code point past U+10FFFF), else 0; `code_point` gets its
// value. Encoded surrogates are decoded like any other 3-byte form so that
// the caller replaces each one as a single character.
size_t decode_utf8(std::string_view text, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i) & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    code_point = cp;
    return length;
}

bool allowed_in_xml(uint32_t cp) {
    return !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
}

// Appends the bytes of `text` before the first special one; returns its place.
size_t copy_plain_run(std::string_view text, size_t from, const ByteTable& special,
                      std::string& out) {
    size_t i = from;
    while (i < text.size() && !special[static_cast<unsigned char>(text[i])]) ++i;
    out.append(text.data() + from, i - from);
    return i;
}

// How xml_escape writes a character XML does not allow: as U+FFFD, or, for a
// JSON text, U+FFFE and U+FFFF as their JSON escapes (such a text holds them
// only inside its strings, where the escapes read back as the characters).
enum class Forbidden { Replace, JsonEscapeNoncharacters };

// The escaping of both XML places; `special` says which bytes are written
// other than as they are.
void xml_escape(std::string_view text, const ByteTable& special, Forbidden forbidden,
                std::string& out) {
    size_t i = 0;
    while ((i = copy_plain_run(text, i, special, out)) < text.size()) {
        const char c = text[i];
        switch (c) {
            case '\t':
                out.append("&#9;");
                break;
            case '\n':
                out.append("&#10;");
                break;
            case '\r':
                out.append("&#13;");
                break;
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\'':
                out.append("&apos;");
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x80) {
                    out.append(kReplacementCharacter);  // a forbidden control
                    break;
                }
                uint32_t cp = 0;
                const size_t length = decode_utf8(text.substr(i), cp);
                if (length == 0) {
                    out.append(kReplacementCharacter);
                    break;
                }
                if (allowed_in_xml(cp)) {
                    out.append(text.data() + i, length);
                } else if (forbidden == Forbidden::JsonEscapeNoncharacters &&
                           (cp == 0xFFFE || cp == 0xFFFF)) {
                    out.append(cp == 0xFFFE ? "\\ufffe" : "\\uffff");
                } else {
                    out.append(kReplacementCharacter);
                }
                i += length;
                continue;
        }
        ++i;
    }
}

}  // namespace

void value_to_text(const Value& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Float64:
            append_float_positional(v.as_float64(), out);
            break;
        case ValueKind::Null:
        case ValueKind::Absent:
            break;
        default:
            // Integers, texts, booleans and dates read as everywhere else.
            append_display_text(v, out);
            break;
    }
}

void xml_escape_text(std::string_view text, std::string& out) {
    xml_escape(text, kXmlTextSpecial, Forbidden::Replace, out);
}

void xml_escape_attribute(std::string_view text, std::string& out) {
    xml_escape(text, kXmlAttributeSpecial, Forbidden::Replace, out);
}

void xml_escape_json_text(std::string_view json, std::string& out) {
    xml_escape(json, kXmlTextSpecial, Forbidden::JsonEscapeNoncharacters, out);
}

void csv_field(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void escaped_value_text(const Value& v, TextEscape escape, std::string& out) {
    // Only a string can hold a character that needs escaping.
    if (v.kind() == ValueKind::String) {
        escape(v.as_string(), out);
    } else {
        value_to_text(v, out);
    }
}

const std::string& EscapedNames::get(NameId name) {
    if (name >= texts_.size()) {
        texts_.resize(name + 1);
        built_.resize(name + 1, false);
    }
    if (!built_[name]) {
        escape_(graph_.name(name), texts_[name]);
        built_[name] = true;
    }
    return texts_[name];
}

}  // namespace tw
