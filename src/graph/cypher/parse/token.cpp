/*
 * Compares tokens and renders them for error messages. Equality checks the kind first and then
 * only the payload that kind carries. display starts from the kind's name in token_kind_name. It
 * then adds the token's text, quoted as a String debug text with grapheme-extending marks escaped,
 * or its number in parentheses. The pointer overload wraps that in Some(...), or gives None when
 * there is no token, as the parser's messages use.
 */
#include "graph/cypher/parse/token.h"

#include <charconv>
#include <cmath>

#include <unicode/uchar.h>

#include "datatypes/utf8.h"
#include "datatypes/value.h"
#include "datatypes/value_ops.h"

namespace tw::cypher {

// FloatLit uses double ==, so a NaN literal never equals itself, while 0.0 and -0.0 compare equal.
bool operator==(const Token& a, const Token& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case TokenKind::Parameter:
        case TokenKind::Identifier:
        case TokenKind::StringLit:
            return a.text == b.text;
        case TokenKind::IntLit:
            return a.integer == b.integer;
        case TokenKind::FloatLit:
            return a.real == b.real;
        default:
            return true;
    }
}

// The table is indexed by the enum value, so its order must follow TokenKind. The static_assert
// checks only the count, so it catches an added or removed kind but not a reordering.
const char* token_kind_name(TokenKind kind) noexcept {
    static constexpr const char* kNames[] = {
        "Match",
        "Optional",
        "Where",
        "Return",
        "With",
        "Order",
        "By",
        "As",
        "And",
        "Or",
        "Not",
        "In",
        "Is",
        "Null",
        "Limit",
        "Skip",
        "Unwind",
        "Union",
        "All",
        "Distinct",
        "Create",
        "Set",
        "Delete",
        "Detach",
        "Merge",
        "Remove",
        "On",
        "Asc",
        "Desc",
        "StartsWith",
        "EndsWith",
        "Contains",
        "Case",
        "When",
        "Then",
        "Else",
        "End",
        "True",
        "False",
        "Exists",
        "Explain",
        "Parameter",
        "LParen",
        "RParen",
        "LBracket",
        "RBracket",
        "LBrace",
        "RBrace",
        "Colon",
        "Comma",
        "Dot",
        "Semicolon",
        "Dash",
        "GreaterThan",
        "LessThan",
        "Star",
        "DotDot",
        "Equals",
        "NotEquals",
        "LessThanEquals",
        "GreaterThanEquals",
        "RegexMatch",
        "Plus",
        "Slash",
        "Pipe",
        "Identifier",
        "StringLit",
        "IntLit",
        "FloatLit",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(TokenKind::FloatLit) + 1);
    return kNames[static_cast<size_t>(kind)];
}

namespace {

// A combining mark shown bare would fuse with the quote or letter before it
// in a message; token texts show it as an escape instead.
void append_escaping_combining_marks(std::string& out, std::string_view text) {
    // Works through the text one UTF-8 sequence at a time. A byte that does not decode (length 0)
    // is copied as it is, and the loop moves on by one byte.
    size_t at = 0;
    while (at < text.size()) {
        uint32_t cp;
        const size_t length = decode_utf8(text, at, cp);
        if (length == 0) {
            out.push_back(text[at++]);
            continue;
        }
        if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) {
            char buf[8];
            out.append("\\u{");
            out.append(buf, std::to_chars(buf, buf + sizeof buf, cp, 16).ptr);
            out.push_back('}');
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
}

}  // namespace

std::string display(const Token& token) {
    std::string out = token_kind_name(token.kind);
    if (token.has_text()) {
        // The debug text of a String value is String("..."): the same escapes.
        const std::string quoted = debug_text(Value::string(token.text));
        // Dropping the six characters of "String" keeps the parenthesised, escaped quote, so an
        // identifier n shows as Identifier("n").
        append_escaping_combining_marks(out, std::string_view(quoted).substr(6));
    } else if (token.kind == TokenKind::IntLit) {
        // An IntLit 42 shows as IntLit(42).
        char buf[24];
        out.push_back('(');
        out.append(buf, std::to_chars(buf, buf + sizeof buf, token.integer).ptr);
        out.push_back(')');
    } else if (token.kind == TokenKind::FloatLit) {
        out.push_back('(');
        out.append(format_float_shortest(token.real, true));
        out.push_back(')');
    }
    return out;
}

std::string display(const Token* next) {
    // The end of the tokens reads None, and a token reads, for example, Some(Comma).
    return next ? "Some(" + display(*next) + ")" : std::string("None");
}

}  // namespace tw::cypher
