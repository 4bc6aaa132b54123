// Tokens of the pattern language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The numbering is the order in which the kinds are documented.
enum class PatternTokenKind : uint8_t {
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Colon,
    Comma,
    Dash,
    GreaterThan,
    LessThan,
    Star,
    DotDot,
    Identifier,
    StringLit,
    IntLit,
    FloatLit,
    BoolLit,
    Parameter,
};

struct PatternToken {
    PatternTokenKind kind;
    std::string text;  // Identifier, StringLit (unescaped), Parameter (without '$')
    int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
};

// The whole text at once; throws PatternSyntaxError at the first character
// that starts no token.
std::vector<PatternToken> tokenize_pattern(std::string_view text);

// How messages name a kind: "(", "identifier", "number", ...
const char* pattern_token_kind_name(PatternTokenKind kind);

// "Dash", "Identifier(\"b\")", "IntLit(5)", ...
std::string pattern_token_debug_text(const PatternToken& token);

}  // namespace tw
