/*
 * Splits calculation text into CalcTokens, reading one code point at a time. Single characters
 * become operator and parenthesis tokens, runs of digits and "." become Number tokens through
 * parse_float_text, and names become Aggregate or Identifier tokens.
 */
#include "graph/expr/calc_tokens.h"

#include "datatypes/unicode_text.h"
#include "datatypes/value_parse.h"

namespace tw {
namespace {

bool is_ascii_digit(char32_t c) noexcept {
    return c >= U'0' && c <= U'9';
}
// Only ASCII letters and "_" can start a name, while continues_name takes any Unicode
// alphanumeric, so "aé" is one name but a leading digit starts a number.
bool starts_name(char32_t c) noexcept {
    return c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool continues_name(char32_t c) noexcept {
    return c == U'_' || is_unicode_alphanumeric(c);
}

CalcToken plain(CalcToken::Kind kind) {
    CalcToken token;
    token.kind = kind;
    return token;
}

}  // namespace

std::vector<CalcToken> tokenize_calc_expression(std::string_view text) {
    using Kind = CalcToken::Kind;
    std::vector<CalcToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        // next_code_point moves i past the whole code point, and start keeps its first byte for
        // the substrings below.
        const char32_t c = next_code_point(text, i);
        switch (c) {
            case U' ':
            case U'\t':
            case U'\n':
            case U'\r':
                continue;
            case U'(':
                tokens.push_back(plain(Kind::LParen));
                continue;
            case U')':
                tokens.push_back(plain(Kind::RParen));
                continue;
            case U'*':
                tokens.push_back(plain(Kind::Multiply));
                continue;
            case U'+':
                tokens.push_back(plain(Kind::Plus));
                continue;
            case U'-':
                tokens.push_back(plain(Kind::Minus));
                continue;
            case U'/':
                tokens.push_back(plain(Kind::Divide));
                continue;
            default:
                break;
        }
        // The scan goes byte by byte, since digits and "." are single bytes, and a second "." ends
        // the number: "1.2.3" is scanned as "1.2" and then ".3".
        if (is_ascii_digit(c) || c == U'.') {
            bool seen_point = c == U'.';
            size_t end = i;
            while (end < text.size()) {
                const char d = text[end];
                if (d == '.' && !seen_point) {
                    seen_point = true;
                } else if (d < '0' || d > '9') {
                    break;
                }
                ++end;
            }
            i = end;
            // A lone "." is no number and gives no token.
            if (auto number = parse_float_text(text.substr(start, end - start))) {
                tokens.push_back(plain(Kind::Number));
                tokens.back().number = *number;
            }
            continue;
        }
        if (starts_name(c)) {
            size_t end = i;
            while (end < text.size()) {
                size_t next = end;
                // The code point is read into a copy, so end moves only past code points that
                // belong to the name; the one that stops the name is read again by the outer loop.
                if (!continues_name(next_code_point(text, next))) break;
                end = next;
            }
            i = end;
            const std::string_view name = text.substr(start, end - start);
            // Lowercasing serves only the lookup: "SUM" is an Aggregate, but an Identifier keeps
            // its text as written, so "Price" and "price" are different variables.
            if (const AggregateFunction* f = find_aggregate(unicode_lowercase(name))) {
                tokens.push_back(plain(Kind::Aggregate));
                tokens.back().aggregate = f;
            } else {
                tokens.push_back(plain(Kind::Identifier));
                tokens.back().text = name;
            }
            continue;
        }
        tokens.clear();
        break;
    }
    return tokens;
}

}  // namespace tw
