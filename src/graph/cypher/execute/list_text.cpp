#include "graph/cypher/execute/list_text.h"

#include <algorithm>
#include <string_view>

#include "datatypes/cancellation.h"
#include "datatypes/dates.h"
#include "datatypes/value_parse.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/executor.h"

namespace tw::cypher {
namespace {

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The text of a quoted item whose opening quote is at text[0]; `end` is set
// past the closing quote (or to the end when it is missing).
std::string unquote(std::string_view text, size_t& end) {
    std::string out;
    size_t i = 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            ++i;
            break;
        } else {
            out += c;
        }
    }
    end = i;
    return out;
}

Value read_item(std::string_view piece) {
    piece = trim(piece);
    // Only an object the engine wrote stands bare in braces: the writer
    // quotes every text, one that starts with a brace too.
    if (piece.size() >= 2 && piece.front() == '{' && piece.back() == '}') {
        return Value::object_text(piece);
    }
    if (!piece.empty() && piece.front() == '"') {
        size_t end = 0;
        std::string text = unquote(piece, end);
        if (end == piece.size()) return Value::string(text);
        // Something follows the closing quote: not an item the writer makes.
        return Value::string(strip_quotes(piece));
    }
    if (piece == "null") return Value::null();
    if (piece == "true") return Value::boolean(true);
    if (piece == "false") return Value::boolean(false);
    if (auto i = parse_int64_text(piece)) return Value::int64(*i);
    if (auto f = parse_float_text(piece)) return Value::float64(*f);
    if (auto d = parse_iso_date(piece)) return Value::date(*d);
    return Value::string(strip_quotes(piece));
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The end of the plain item that starts at text[i], or npos: a string in the
// writer's quoting, a decimal number without exponent, null, true or false.
// Both the reader below and JSON read these as written.
size_t plain_item_end(std::string_view text, size_t i) noexcept {
    constexpr size_t kNone = std::string_view::npos;
    const size_t n = text.size();
    if (text[i] == '"') {
        for (++i; i < n; ++i) {
            if (text[i] == '"') return i + 1;
            if (text[i] == '\\' && (++i == n || (text[i] != '\\' && text[i] != '"'))) return kNone;
        }
        return kNone;
    }
    for (std::string_view word : {"null", "true", "false"}) {
        if (text.substr(i, word.size()) == word) return i + word.size();
    }
    if (text[i] == '-') ++i;
    if (i == n || !is_digit(text[i])) return kNone;
    if (text[i] == '0') {
        ++i;
    } else {
        while (i < n && is_digit(text[i])) ++i;
    }
    if (i < n && text[i] == '.') {
        const size_t fraction = ++i;
        while (i < n && is_digit(text[i])) ++i;
        if (i == fraction) return kNone;
    }
    return i;
}

// A list text of plain items and such lists, in the writer's layout. Inside
// a list it is written as it is, not quoted: quoting would escape every
// level again and double the text per level. The reader splits outside
// brackets, so it reads the item back unchanged, and JSON still reads the
// whole (as lists in lists, where the quoted form gave texts). Dates, inf
// and NaN keep a list quoted: bare, they would make JSON refuse the outer
// list too.
bool is_plain_list_text(std::string_view text) noexcept {
    const size_t n = text.size();
    if (n < 2 || text[0] != '[') return false;
    size_t depth = 0;
    size_t i = 0;
    for (;;) {
        // An item, or the close of an empty list.
        if (text[i] == '[') {
            ++depth;
            if (++i == n) return false;
            if (text[i] != ']') continue;
        } else {
            i = plain_item_end(text, i);
            if (i == std::string_view::npos) return false;
        }
        while (i < n && text[i] == ']') {
            ++i;
            if (--depth == 0) return i == n;
        }
        if (text.substr(i, 2) != ", " || i + 2 == n) return false;
        i += 2;
    }
}

bool needs_escape(char c) noexcept {
    return c == '\\' || c == '"';
}

// The text in double quotes, every backslash and double quote escaped;
// sized first, as a list in a list may be long and almost all escapes.
void append_quoted(std::string_view text, std::string& out) {
    const size_t escapes =
        static_cast<size_t>(std::count_if(text.begin(), text.end(), needs_escape));
    const size_t at = out.size();
    out.resize(at + text.size() + escapes + 2);
    char* write = out.data() + at;
    *write++ = '"';
    for (char c : text) {
        if (needs_escape(c)) *write++ = '\\';
        *write++ = c;
    }
    *write = '"';
}

// Appends the item text; true when it is a list text that went in quoted,
// escaped once more.
bool append_literal_text(const Value& value, std::string& out) {
    if (value.kind() != ValueKind::String || value.is_object_text()) {
        out += value_to_string(value);
        return false;
    }
    const std::string_view text = value.as_string();
    if (is_plain_list_text(text)) {
        out += text;
        return false;
    }
    append_quoted(text, out);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

}  // namespace

std::string value_to_literal_text(const Value& value) {
    std::string out;
    append_literal_text(value, out);
    return out;
}

Value write_list_text(const std::vector<Value>& items) {
    std::string text = "[";
    bool holds_quoted_list = false;
    for (size_t i = 0; i < items.size(); ++i) {
        poll_cancellation();
        if (i) text += ", ";
        holds_quoted_list = append_literal_text(items[i], text) || holds_quoted_list;
        if (holds_quoted_list && text.size() > kMaxListTextBytes) {
            fail("List value longer than 64 MiB");
        }
    }
    text += ']';
    return Value::string(std::move(text));
}

std::vector<Value> parse_list_string(const Value& value) {
    std::vector<Value> items;
    if (value.kind() != ValueKind::String) return items;
    std::string_view text = trim(value.as_string());
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return items;
    std::string_view inner = text.substr(1, text.size() - 2);
    if (trim(inner).empty()) return items;
    // Split at the commas that stand outside quoted items, nested brackets
    // and the braces of an object item. Braces count only from an item that
    // opens with one: elsewhere they are characters of a foreign text, read
    // as they always were.
    size_t start = 0;
    int depth = 0;
    int braces = 0;
    bool quoted = false;
    bool item_begun = false;  // a character other than a blank since `start`
    for (size_t i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        const bool opens_item = !item_begun;
        item_begun = item_begun || !is_blank(c);
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '{') {
            if (braces > 0 || opens_item) ++braces;
        } else if (c == '}') {
            if (braces > 0) --braces;
        } else if (c == ',' && depth == 0 && braces == 0) {
            poll_cancellation();
            items.push_back(read_item(inner.substr(start, i - start)));
            start = i + 1;
            item_begun = false;
        }
    }
    items.push_back(read_item(inner.substr(start)));
    return items;
}

}  // namespace tw::cypher
