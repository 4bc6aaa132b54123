/*
 * Converts between lists of values and their text form "[a, b]". write_list_text joins the items
 * with ", ", quoting strings and escaping their backslashes and quotes. parse_list_string splits
 * bracketed text at the commas outside quotes and nested brackets. read_item then guesses each
 * piece's kind from its text, in a fixed order. A quoted item is unescaped by unquote, which
 * reverses value_to_literal_text's escaping.
 */
#include "graph/cypher/executor/list_text.h"

#include <string_view>

#include "datatypes/dates.h"
#include "datatypes/value_parse.h"
#include "datatypes/value_text.h"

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
        // A backslash takes the next character as it is; a backslash that is the last character is
        // kept as an ordinary one.
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            ++i;
            break;
        } else {
            out += c;
        }
    }
    // For "\"ab\"" end is 4, just past the closing quote; with no closing quote end equals the
    // text size.
    end = i;
    return out;
}

Value read_item(std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty() && piece.front() == '"') {
        size_t end = 0;
        std::string text = unquote(piece, end);
        // Accepted only when the closing quote ends the piece; an unterminated `"ab` also ends at
        // the size and gives "ab".
        if (end == piece.size()) return Value::string(text);
        // Something follows the closing quote: not an item the writer makes.
        return Value::string(strip_quotes(piece));
    }
    // The order matters: the words first, then an integer before a float, so "3" is Int64 3 while
    // "3.0" is Float64.
    if (piece == "null") return Value::null();
    if (piece == "true") return Value::boolean(true);
    if (piece == "false") return Value::boolean(false);
    if (auto i = parse_int64_text(piece)) return Value::int64(*i);
    if (auto f = parse_float_text(piece)) return Value::float64(*f);
    if (auto d = parse_iso_date(piece)) return Value::date(*d);
    // Text that is none of these kinds stays a string.
    return Value::string(strip_quotes(piece));
}

}  // namespace

std::string value_to_literal_text(const Value& value) {
    // Only strings are quoted; every other kind is written in its value_to_string form.
    if (value.kind() != ValueKind::String) return value_to_string(value);
    std::string out = "\"";
    for (char c : value.as_string()) {
        // For example a"b is written as "a\"b".
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Value write_list_text(const std::vector<Value>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += ", ";
        text += value_to_literal_text(items[i]);
    }
    text += ']';
    return Value::string(text);
}

std::vector<Value> parse_list_string(const Value& value) {
    std::vector<Value> items;
    if (value.kind() != ValueKind::String) return items;
    std::string_view text = trim(value.as_string());
    // Text lacking either bracket is no list: the result is empty, as for a non-string.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return items;
    std::string_view inner = text.substr(1, text.size() - 2);
    // "[ ]" gives no items, not one blank item.
    if (trim(inner).empty()) return items;
    // Split at the commas that stand outside quoted items and nested brackets.
    size_t start = 0;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        if (quoted) {
            // Skipping the escaped character keeps an escaped quote from ending the quoted item.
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
        } else if (c == ',' && depth == 0) {
            // Only top-level commas split, so "[[1, 2], 3]" yields the pieces "[1, 2]" and " 3",
            // and the first is read as a string.
            items.push_back(read_item(inner.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The piece after the last comma; with no comma the whole inner text is the single item.
    items.push_back(read_item(inner.substr(start)));
    return items;
}

}  // namespace tw::cypher
