/*
 * Splits pattern text into tokens in one left-to-right pass of a Scanner, which keeps a byte
 * offset pos_ and appends to tokens_. The byte at pos_ picks the token kind, and each helper
 * consumes its token and moves pos_ past it. Whitespace is skipped, single punctuation bytes
 * become tokens, and numbers, booleans, strings, words and parameters carry their value in the
 * token. Input that forms no token throws PatternSyntaxError at once, with positions counted in
 * characters rather than bytes. Two tables give each token kind a user-facing name and a debug
 * name for the parser's messages.
 */
#include "graph/pattern/pattern_tokenizer.h"

#include <algorithm>
#include <string>

#include "datatypes/value_ops.h"
#include "graph/pattern/pattern.h"

namespace tw {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_word_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_word_char(char c) {
    return is_word_start(c) || is_digit(c);
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t utf8_length(unsigned char lead) {
    // Lead bytes from 0xF0 start four-byte sequences, from 0xE0 three and from 0xC0 two; ASCII and
    // continuation bytes count as one. For example, 'é' (0xC3 0xA9) gives 2.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Every branch moves pos_ forward or throws, so the loop ends after one pass.
    std::vector<PatternToken> run() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            switch (c) {
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                    ++pos_;
                    break;
                case '(':
                    punct(PatternTokenKind::LParen);
                    break;
                case ')':
                    punct(PatternTokenKind::RParen);
                    break;
                case '[':
                    punct(PatternTokenKind::LBracket);
                    break;
                case ']':
                    punct(PatternTokenKind::RBracket);
                    break;
                case '{':
                    punct(PatternTokenKind::LBrace);
                    break;
                case '}':
                    punct(PatternTokenKind::RBrace);
                    break;
                case ':':
                    punct(PatternTokenKind::Colon);
                    break;
                case ',':
                    punct(PatternTokenKind::Comma);
                    break;
                case '-':
                    punct(PatternTokenKind::Dash);
                    break;
                case '>':
                    punct(PatternTokenKind::GreaterThan);
                    break;
                case '<':
                    punct(PatternTokenKind::LessThan);
                    break;
                case '*':
                    punct(PatternTokenKind::Star);
                    break;
                case '.':
                    dot();
                    break;
                case '"':
                case '\'':
                    string_literal(c);
                    break;
                case '$':
                    parameter();
                    break;
                default:
                    if (is_digit(c)) {
                        number();
                    } else if (is_word_start(c)) {
                        word();
                    } else {
                        // Any other byte, including the lead byte of a non-ASCII character outside
                        // a string, is rejected.
                        unexpected();
                    }
            }
        }
        // Moves the tokens out, so run is meant to be called once per Scanner.
        return std::move(tokens_);
    }

  private:
    void punct(PatternTokenKind kind) {
        // Punctuation tokens carry empty text.
        tokens_.push_back({kind, {}});
        ++pos_;
    }

    void dot() {
        ++pos_;
        // ".." becomes a range token, and ".5" is read as "0.5", a float. A lone '.' throws. This
        // is also where the ".3" of "1.2.3" ends up, after number() stops at the second point.
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            tokens_.push_back({PatternTokenKind::DotDot, {}});
            return;
        }
        if (pos_ < text_.size() && is_digit(text_[pos_])) {
            std::string digits = "0.";
            while (pos_ < text_.size() && is_digit(text_[pos_])) digits.push_back(text_[pos_++]);
            float_token(digits);
            return;
        }
        throw PatternSyntaxError("Unexpected single '.', expected '..' or a digit");
    }

    // The other quote stands for itself inside; a backslash takes the next
    // character literally except for n, r and t.
    void string_literal(char quote) {
        const size_t start = pos_++;
        std::string value;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == quote) {
                tokens_.push_back({PatternTokenKind::StringLit, std::move(value)});
                return;
            }
            if (c != '\\') {
                value.push_back(c);
                continue;
            }
            // A backslash as the last byte leaves the string unterminated. Escapes: 'it\'s' gives
            // it's and "a\qb" gives aqb.
            if (pos_ == text_.size()) break;
            const char escaped = text_[pos_++];
            value.push_back(escaped == 'n'   ? '\n'
                            : escaped == 'r' ? '\r'
                            : escaped == 't' ? '\t'
                                             : escaped);
        }
        // Running silently to the end would hide the rest of the pattern
        // inside the string.
        throw PatternSyntaxError("Syntax error: unterminated string starting at character " +
                                 std::to_string(character_number(start)) + ". Close it with " +
                                 (quote == '"' ? "a double quote." : "a single quote."));
    }

    // 1-based position in characters, not bytes, as the user counts.
    size_t character_number(size_t byte_offset) const {
        // Steps by whole UTF-8 sequences. In the text "é 'x", the quote is at byte 3: é counts
        // once (2 bytes), the space once, and the result is character 3.
        size_t count = 0;
        for (size_t i = 0; i < byte_offset;
             i += utf8_length(static_cast<unsigned char>(text_[i]))) {
            ++count;
        }
        return count + 1;
    }

    // Takes digits with at most one point, and only when a digit follows the point. So "1..3"
    // gives IntLit 1, DotDot, IntLit 3, while "1.5" gives one float.
    void number() {
        std::string digits;
        bool has_point = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_digit(c)) {
                digits.push_back(c);
                ++pos_;
            } else if (c == '.' && !has_point && pos_ + 1 < text_.size() &&
                       is_digit(text_[pos_ + 1])) {
                // Only digits after it make the point part of the number:
                // "7." is no number in Cypher either, and "1..3" is a range.
                has_point = true;
                digits.push_back(c);
                ++pos_;
            } else {
                break;
            }
        }
        if (has_point) {
            float_token(digits);
            return;
        }
        // The text holds digits only; if parse_int64_text rejects it, the error is thrown rather
        // than the number being cut short.
        const auto integer = parse_int64_text(digits);
        if (!integer) throw PatternSyntaxError("Invalid integer: " + digits);
        PatternToken token{PatternTokenKind::IntLit, {}};
        token.integer = *integer;
        tokens_.push_back(std::move(token));
    }

    void float_token(const std::string& digits) {
        const auto number = parse_float_text(digits);
        if (!number) throw PatternSyntaxError("Invalid float: " + digits);
        PatternToken token{PatternTokenKind::FloatLit, {}};
        token.number = *number;
        tokens_.push_back(std::move(token));
    }

    void word() {
        const size_t start = pos_;
        while (pos_ < text_.size() && is_word_char(text_[pos_])) ++pos_;
        const std::string_view w = text_.substr(start, pos_ - start);
        if (equals_ignore_ascii_case(w, "true") || equals_ignore_ascii_case(w, "false")) {
            PatternToken token{PatternTokenKind::BoolLit, {}};
            // true and false match in any case, so these words can never be identifiers. "true"
            // has 4 letters and "false" 5, so the length gives the value.
            token.boolean = w.size() == 4;
            tokens_.push_back(std::move(token));
            return;
        }
        tokens_.push_back({PatternTokenKind::Identifier, std::string(w)});
    }

    void parameter() {
        // The name is stored without '$' and may start with a digit ("$1" is accepted); a '$' with
        // no word characters after it throws.
        const size_t start = ++pos_;
        while (pos_ < text_.size() && is_word_char(text_[pos_])) ++pos_;
        if (pos_ == start) throw PatternSyntaxError("Expected parameter name after '$'");
        tokens_.push_back(
            {PatternTokenKind::Parameter, std::string(text_.substr(start, pos_ - start))});
    }

    [[noreturn]] void unexpected() const {
        // The length is clamped to the bytes left, so a multi-byte sequence cut off at the end of
        // the text is never read past it.
        const size_t length =
            std::min(utf8_length(static_cast<unsigned char>(text_[pos_])), text_.size() - pos_);
        throw PatternSyntaxError(
            "Unexpected character '" + std::string(text_.substr(pos_, length)) +
            "' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). Use () for nodes, [] for "
            "edges, : for types, {} for properties.");
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<PatternToken> tokens_;
};

}  // namespace

std::vector<PatternToken> tokenize_pattern(std::string_view text) {
    return Scanner(text).run();
}

const char* pattern_token_kind_name(PatternTokenKind kind) {
    // Indexed by the enumerator's value, so the order must follow PatternTokenKind's 19 kinds.
    // IntLit is called "number" and FloatLit "decimal" here.
    static const char* const kNames[] = {
        "(", ")", "[",  "]",          "{",      "}",      ":",       ",",       "-",         ">",
        "<", "*", "..", "identifier", "string", "number", "decimal", "boolean", "parameter",
    };
    return kNames[static_cast<size_t>(kind)];
}

std::string pattern_token_debug_text(const PatternToken& token) {
    // The enumerator names, in the same order as kNames.
    static const char* const kVariants[] = {
        "LParen",    "RParen", "LBracket",    "RBracket", "LBrace",    "RBrace", "Colon",
        "Comma",     "Dash",   "GreaterThan", "LessThan", "Star",      "DotDot", "Identifier",
        "StringLit", "IntLit", "FloatLit",    "BoolLit",  "Parameter",
    };
    std::string out = kVariants[static_cast<size_t>(token.kind)];
    switch (token.kind) {
        case PatternTokenKind::Identifier:
        case PatternTokenKind::StringLit:
        case PatternTokenKind::Parameter: {
            // debug_text gives String("..."); keep the quoted, escaped payload.
            const std::string quoted = debug_text(Value::string(token.text));
            // Drops the leading "String", so an Identifier n prints as Identifier("n").
            out += quoted.substr(std::string_view("String").size());
            return out;
        }
        case PatternTokenKind::IntLit:
            // IntLit 5 prints as IntLit(5).
            return out + "(" + std::to_string(token.integer) + ")";
        case PatternTokenKind::FloatLit:
            return out + "(" + format_float_shortest(token.number, true) + ")";
        case PatternTokenKind::BoolLit:
            return out + (token.boolean ? "(true)" : "(false)");
        default:
            // Punctuation prints as its bare name, e.g. Colon.
            return out;
    }
}

}  // namespace tw
