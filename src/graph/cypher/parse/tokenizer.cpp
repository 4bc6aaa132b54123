/*
 * Turns query text into tokens in one left-to-right pass. Scanner keeps a byte offset for slicing
 * and a separate character count for error messages, and run dispatches on the current byte to
 * helpers for strings, quoted names, parameters, numbers and words. Words are checked against a
 * case-insensitive keyword table built on first use, and any word that is not a keyword becomes an
 * identifier. Every failure throws a value error carrying the character position, and a token list
 * is returned only when the whole text has been consumed.
 */
#include "graph/cypher/parse/tokenizer.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/utf8.h"

namespace tw::cypher {
namespace {

// One spelling of a keyword in upper case and the token it produces; several spellings may share a
// kind, as ASCENDING and ASC do.
struct Keyword {
    std::string_view word;
    TokenKind kind;
};

// Every spelling must be upper case, because same_ignoring_case folds only the query's letters, so
// a lower-case entry here would never match. Lengths must stay within kLongestKeyword, since the
// table indexes its buckets by length.
constexpr Keyword kKeywords[] = {
    {"MATCH", TokenKind::Match},     {"OPTIONAL", TokenKind::Optional},
    {"WHERE", TokenKind::Where},     {"RETURN", TokenKind::Return},
    {"WITH", TokenKind::With},       {"ORDER", TokenKind::Order},
    {"BY", TokenKind::By},           {"AS", TokenKind::As},
    {"AND", TokenKind::And},         {"OR", TokenKind::Or},
    {"NOT", TokenKind::Not},         {"IN", TokenKind::In},
    {"IS", TokenKind::Is},           {"NULL", TokenKind::Null},
    {"LIMIT", TokenKind::Limit},     {"SKIP", TokenKind::Skip},
    {"UNWIND", TokenKind::Unwind},   {"UNION", TokenKind::Union},
    {"ALL", TokenKind::All},         {"DISTINCT", TokenKind::Distinct},
    {"CREATE", TokenKind::Create},   {"SET", TokenKind::Set},
    {"DELETE", TokenKind::Delete},   {"DETACH", TokenKind::Detach},
    {"MERGE", TokenKind::Merge},     {"REMOVE", TokenKind::Remove},
    {"ON", TokenKind::On},           {"ASC", TokenKind::Asc},
    {"ASCENDING", TokenKind::Asc},   {"DESC", TokenKind::Desc},
    {"DESCENDING", TokenKind::Desc}, {"STARTS", TokenKind::StartsWith},
    {"ENDS", TokenKind::EndsWith},   {"CONTAINS", TokenKind::Contains},
    {"CASE", TokenKind::Case},       {"WHEN", TokenKind::When},
    {"THEN", TokenKind::Then},       {"ELSE", TokenKind::Else},
    {"END", TokenKind::End},         {"TRUE", TokenKind::True},
    {"FALSE", TokenKind::False},     {"EXISTS", TokenKind::Exists},
    {"EXPLAIN", TokenKind::Explain},
};

// The longest keyword has ten letters; longer words are never keywords.
constexpr size_t kLongestKeyword = 10;

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The keywords grouped by length, so a word is compared only with the few
// of its own length, letter by letter without building an upper-case copy.
class KeywordTable {
  public:
    // Buckets each keyword by its length, so a five-letter word such as MATCH is compared only
    // with the other five-letter keywords.
    KeywordTable() {
        for (const Keyword& keyword : kKeywords) by_length_[keyword.word.size()].push_back(keyword);
    }

    std::optional<TokenKind> find(std::string_view word) const {
        // This check also keeps the bucket index in range, since by_length_ has one slot for each
        // length from 0 to kLongestKeyword.
        if (word.size() > kLongestKeyword) return std::nullopt;
        for (const Keyword& keyword : by_length_[word.size()]) {
            if (same_ignoring_case(word, keyword.word)) return keyword.kind;
        }
        return std::nullopt;
    }

  private:
    // The caller passes views of equal length, so upper[i] is always in range. Only a to z is
    // folded, so a word holding a digit or underscore never matches a keyword: "n1" stays an
    // identifier.
    static bool same_ignoring_case(std::string_view word, std::string_view upper) {
        for (size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) {
                return false;
            }
        }
        return true;
    }

    std::vector<Keyword> by_length_[kLongestKeyword + 1];
};

std::optional<TokenKind> keyword_of(std::string_view word) {
    // Built once, on the first call, and shared by every later call.
    static const KeywordTable table;
    return table.find(word);
}

// The characters that may continue a word or a parameter name. Digits are allowed here but cannot
// start a word, so "1abc" becomes IntLit 1 followed by Identifier abc.
bool is_word_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A cursor over the text that counts characters as it moves, so messages
// can give positions in code points.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Each case either consumes at least one byte or throws, so the loop always ends. Bytes the
    // switch does not handle break out to the digit, word and error checks after it.
    std::vector<Token> run() {
        std::vector<Token> tokens;
        tokens.reserve(text_.size() / 4 + 4);  // about one token per four characters
        while (at_ < text_.size()) {
            const char c = text_[at_];
            switch (c) {
                // Only these five whitespace bytes are skipped; any other control character
                // reaches unexpected_character.
                case ' ':
                case '\t':
                case '\n':
                case '\f':
                case '\r':
                    step();
                    continue;
                case '/':
                    // Two slashes start a comment that runs to the end of the line, leaving the
                    // newline to be skipped as whitespace. step_char keeps position_ counting
                    // characters when the comment holds multi-byte text.
                    if (peek(1) == '/') {
                        while (at_ < text_.size() && text_[at_] != '\n') step_char();
                    } else {
                        single(tokens, TokenKind::Slash);
                    }
                    continue;
                case '(':
                    single(tokens, TokenKind::LParen);
                    continue;
                case ')':
                    single(tokens, TokenKind::RParen);
                    continue;
                case '[':
                    single(tokens, TokenKind::LBracket);
                    continue;
                case ']':
                    single(tokens, TokenKind::RBracket);
                    continue;
                case '{':
                    single(tokens, TokenKind::LBrace);
                    continue;
                case '}':
                    single(tokens, TokenKind::RBrace);
                    continue;
                case ':':
                    single(tokens, TokenKind::Colon);
                    continue;
                case ',':
                    single(tokens, TokenKind::Comma);
                    continue;
                case ';':
                    single(tokens, TokenKind::Semicolon);
                    continue;
                case '*':
                    single(tokens, TokenKind::Star);
                    continue;
                case '+':
                    single(tokens, TokenKind::Plus);
                    continue;
                // A dash is always a token of its own, so -> is read as Dash then GreaterThan, and
                // <- as LessThan then Dash.
                case '-':
                    single(tokens, TokenKind::Dash);
                    continue;
                case '|':
                    single(tokens, TokenKind::Pipe);
                    continue;
                case '<':
                    // Three readings: "<>" is NotEquals, "<=" is LessThanEquals, and anything else
                    // leaves a lone LessThan.
                    if (peek(1) == '>') {
                        pair(tokens, TokenKind::NotEquals);
                    } else {
                        single_or_pair(tokens, '=', TokenKind::LessThan, TokenKind::LessThanEquals);
                    }
                    continue;
                case '>':
                    single_or_pair(tokens, '=', TokenKind::GreaterThan,
                                   TokenKind::GreaterThanEquals);
                    continue;
                case '=':
                    // "=~" is RegexMatch, while "==" becomes two Equals tokens.
                    single_or_pair(tokens, '~', TokenKind::Equals, TokenKind::RegexMatch);
                    continue;
                case '!':
                    // A lone '!' has no meaning here; only "!=" is accepted, giving the same
                    // NotEquals as "<>".
                    if (peek(1) != '=') {
                        throw value_error("Unexpected character '!' at position " +
                                          std::to_string(position_) + ". Did you mean '!='?");
                    }
                    pair(tokens, TokenKind::NotEquals);
                    continue;
                case '.':
                    // Two dots are checked before a digit, so a range such as 1..3 reads as IntLit
                    // 1, DotDot, IntLit 3; number() leaves the first dot alone because no digit
                    // follows it. A dot followed by a digit starts a float such as .5.
                    if (peek(1) == '.') {
                        pair(tokens, TokenKind::DotDot);
                    } else if (is_digit(peek(1))) {
                        tokens.push_back(number());
                    } else {
                        single(tokens, TokenKind::Dot);
                    }
                    continue;
                case '\'':
                case '"':
                    tokens.push_back(Token::with_text(TokenKind::StringLit, string_literal()));
                    continue;
                case '$':
                    tokens.push_back(parameter());
                    continue;
                case '`':
                    tokens.push_back(Token::with_text(TokenKind::Identifier, quoted_name()));
                    continue;
                default:
                    break;
            }
            // Only ASCII letters and underscore start a word, so a non-ASCII letter is reported as
            // an unexpected character.
            if (is_digit(c)) {
                tokens.push_back(number());
            } else if (is_ascii_letter(c) || c == '_') {
                tokens.push_back(word());
            } else {
                unexpected_character();
            }
        }
        return tokens;
    }

  private:
    // Returns NUL past the end, so look-ahead checks need no bounds test of their own.
    char peek(size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
    // Moves past one ASCII character.
    void step() {
        ++at_;
        ++position_;
    }
    // Moves past one character of any width; a byte that starts no UTF-8
    // sequence counts as one character.
    void step_char() {
        // Only the byte length of the decoded sequence is used; the code point itself is ignored.
        uint32_t cp;
        const size_t length = decode_utf8(text_, at_, cp);
        at_ += length ? length : 1;
        ++position_;
    }
    void single(std::vector<Token>& tokens, TokenKind kind) {
        tokens.emplace_back(kind);
        step();
    }
    void pair(std::vector<Token>& tokens, TokenKind kind) {
        tokens.emplace_back(kind);
        step();
        step();
    }
    // `pair_kind` when the next character is `second`, else `single_kind`.
    void single_or_pair(std::vector<Token>& tokens, char second, TokenKind single_kind,
                        TokenKind pair_kind) {
        if (peek(1) == second) {
            pair(tokens, pair_kind);
        } else {
            single(tokens, single_kind);
        }
    }

    // Shows the whole multi-byte character when it decodes, rather than only its first byte.
    [[noreturn]] void unexpected_character() {
        uint32_t cp;
        const size_t length = decode_utf8(text_, at_, cp);
        // A byte that is not UTF-8 cannot come from Python text; show U+FFFD.
        const std::string shown = length ? std::string(text_.substr(at_, length)) : "\xEF\xBF\xBD";
        throw value_error("Unexpected character '" + shown + "' at position " +
                          std::to_string(position_));
    }

    // Literals and quoted names must be closed: one that runs to the end of
    // the text almost always hides a missing quote, and silently swallowing
    // the rest of the query would turn it into a different query.
    [[noreturn]] void unterminated(const char* what, size_t start) {
        throw value_error(std::string("Unterminated ") + what + " starting at position " +
                          std::to_string(start));
    }

    // The literal is closed only by the quote that opened it, so a double quote inside a
    // single-quoted literal needs no escape. The opening position is kept for the unterminated
    // message.
    std::string string_literal() {
        const char quote = text_[at_];
        const size_t start = position_;
        step();
        std::string value;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == quote) {
                step();
                return value;
            }
            // A backslash is an escape only when something follows it; a backslash as the last
            // byte is copied as text, and the loop then ends unterminated. Escaped n, r and t
            // become control characters; any other escaped character, the quote included, falls
            // through and is copied below, so 'a\'b' gives a'b.
            if (c == '\\' && at_ + 1 < text_.size()) {
                step();
                const char escaped = text_[at_];
                switch (escaped) {
                    case 'n':
                        value.push_back('\n');
                        step();
                        continue;
                    case 'r':
                        value.push_back('\r');
                        step();
                        continue;
                    case 't':
                        value.push_back('\t');
                        step();
                        continue;
                    default:
                        break;
                }
                // Any other character stands for itself.
            }
            // Copies one whole character of any byte width, so multi-byte text reaches the value
            // intact.
            const size_t from = at_;
            step_char();
            value.append(text_.substr(from, at_ - from));
        }
        unterminated("string literal", start);
    }

    // Everything between the backticks is the name, with no escapes, so `my var` gives the
    // identifier "my var" and an empty pair gives an empty name.
    std::string quoted_name() {
        const size_t start = position_;
        step();
        const size_t from = at_;
        while (at_ < text_.size() && text_[at_] != '`') step_char();
        if (at_ >= text_.size()) unterminated("quoted name", start);
        std::string name(text_.substr(from, at_ - from));
        step();
        return name;
    }

    // The name is made of word characters only and may start with a digit, so "$1x" gives the
    // parameter "1x", while "$ x" fails.
    Token parameter() {
        step();  // the $
        const size_t from = at_;
        while (at_ < text_.size() && is_word_char(text_[at_])) step();
        if (at_ == from) {
            throw value_error("Expected parameter name after '$' at position " +
                              std::to_string(position_));
        }
        return Token::with_text(TokenKind::Parameter, std::string(text_.substr(from, at_ - from)));
    }

    // Reads digits, then a fraction only when a point is followed by a digit: "3.14" is one float,
    // while in "3." the point is left as a separate token. No exponent or sign is read; a leading
    // minus is a Dash token.
    Token number() {
        const size_t from = at_;
        while (is_digit(peek(0))) step();
        bool fraction = false;
        if (peek(0) == '.' && is_digit(peek(1))) {
            fraction = true;
            step();
            while (is_digit(peek(0))) step();
        }
        const std::string_view digits = text_.substr(from, at_ - from);
        // from_chars reports values beyond the int64 range as an error, so 9223372036854775808 is
        // refused as an invalid integer.
        if (!fraction) {
            int64_t value = 0;
            const auto result =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (result.ec != std::errc())
                throw value_error("Invalid integer: " + std::string(digits));
            return Token::int_lit(value);
        }
        // from_chars does not take a leading point; a bare ".5" reads as "0.5".
        const std::string text =
            digits.front() == '.' ? "0" + std::string(digits) : std::string(digits);
        double value = 0.0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc::invalid_argument) {
            throw value_error("Invalid float: " + std::string(digits));
        }
        // Out of range: digits alone cannot exceed the double range before
        // they are too long to matter, but keep the nearest value as the
        // conversion would.
        if (result.ec == std::errc::result_out_of_range) value = std::strtod(text.c_str(), nullptr);
        return Token::float_lit(value);
    }

    // Called only at a letter or underscore, so the word is never empty. A keyword yields a token
    // with no payload and the spelling is dropped, so "match" and "MATCH" give the same token.
    Token word() {
        const size_t from = at_;
        while (at_ < text_.size() && is_word_char(text_[at_])) step();
        const std::string_view word = text_.substr(from, at_ - from);
        if (const auto keyword = keyword_of(word)) return Token(*keyword);
        return Token::with_text(TokenKind::Identifier, std::string(word));
    }

    // A view of the caller's text, so the Scanner must not outlive that text.
    std::string_view text_;
    size_t at_ = 0;        // byte offset
    size_t position_ = 0;  // character offset, for messages
};

}  // namespace

// A fresh Scanner for each call, so no state carries over between queries.
std::vector<Token> tokenize_cypher(std::string_view text) {
    return Scanner(text).run();
}

}  // namespace tw::cypher
