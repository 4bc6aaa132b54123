// The cursor that every Cypher parser reads tokens through.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/token.h"

namespace tw::cypher {

class CypherParser {
public:
    explicit CypherParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // The next unread token, or nullptr at the end of the list.
    const Token* peek() const noexcept { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
    // The token after the next one, or nullptr.
    const Token* peek_second() const noexcept {
        return pos_ + 1 < tokens_.size() ? &tokens_[pos_ + 1] : nullptr;
    }
    bool at(TokenKind kind) const noexcept {
        const Token* next = peek();
        return next && next->kind == kind;
    }
    bool at_end() const noexcept { return pos_ >= tokens_.size(); }
    void advance() noexcept { ++pos_; }
    size_t position() const noexcept { return pos_; }
    void rewind(size_t pos) noexcept { pos_ = pos; }
    const std::vector<Token>& tokens() const noexcept { return tokens_; }

    // Moves past the next token when it equals `wanted`; otherwise throws a
    // value error "Expected {}, found {}" or "Expected {}, but reached end
    // of query" and leaves the cursor where it is.
    void expect(const Token& wanted) {
        const Token* next = peek();
        if (next && *next == wanted) {
            ++pos_;
            return;
        }
        if (!next) throw value_error("Expected " + display(wanted) + ", but reached end of query");
        throw value_error("Expected " + display(wanted) + ", found " + display(*next));
    }

private:
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

}  // namespace tw::cypher
