// The tokens of the Cypher dialect and their display form, which every parser
// message uses to show what it expected and what it found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw::cypher {

// Declaration order is part of the contract: keywords, Parameter,
// punctuation and operators, then the literals.
enum class TokenKind : uint8_t {
    // Keywords
    Match,
    Optional,
    Where,
    Return,
    With,
    Order,
    By,
    As,
    And,
    Or,
    Not,
    In,
    Is,
    Null,
    Limit,
    Skip,
    Unwind,
    Union,
    All,
    Distinct,
    Create,
    Set,
    Delete,
    Detach,
    Merge,
    Remove,
    On,
    Asc,
    Desc,
    StartsWith,
    EndsWith,
    Contains,
    Case,
    When,
    Then,
    Else,
    End,
    True,
    False,
    Exists,
    Explain,
    Parameter,
    // Punctuation and operators
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Colon,
    Comma,
    Dot,
    Semicolon,
    Dash,
    GreaterThan,
    LessThan,
    Star,
    DotDot,
    Equals,
    NotEquals,
    LessThanEquals,
    GreaterThanEquals,
    RegexMatch,
    Plus,
    Slash,
    Pipe,
    // Literals
    Identifier,
    StringLit,
    IntLit,
    FloatLit,
};

struct Token {
    TokenKind kind;
    std::string text;  // Parameter, Identifier and StringLit
    int64_t integer = 0;
    double real = 0.0;

    Token(TokenKind k) : kind(k) {}  // NOLINT: payload-free tokens read naturally as kinds
    static Token with_text(TokenKind k, std::string t) {
        Token token(k);
        token.text = std::move(t);
        return token;
    }
    static Token int_lit(int64_t v) {
        Token token(TokenKind::IntLit);
        token.integer = v;
        return token;
    }
    static Token float_lit(double v) {
        Token token(TokenKind::FloatLit);
        token.real = v;
        return token;
    }

    bool has_text() const noexcept {
        return kind == TokenKind::Parameter || kind == TokenKind::Identifier ||
               kind == TokenKind::StringLit;
    }
};

// Same variant and equal payload: texts byte for byte, integers by value,
// floats numerically (a NaN payload equals nothing).
bool operator==(const Token& a, const Token& b) noexcept;

const char* token_kind_name(TokenKind kind) noexcept;

// "Match", "Identifier(\"n\")", "IntLit(42)", "FloatLit(1.0)".
std::string display(const Token& token);
// "None" when there is no next token, else "Some(" + display + ")".
std::string display(const Token* next);

}  // namespace tw::cypher
