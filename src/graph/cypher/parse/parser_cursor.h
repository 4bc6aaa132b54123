// The cursor that every Cypher parser reads tokens through, and the parse
// operations that run on it. Each family of operations lives in its own
// file: parse_query.cpp (the clause loop and the reading clauses),
// parse_updates.cpp (CREATE, MERGE, SET, REMOVE, DELETE), parse_paths.cpp
// (MATCH, CREATE and MERGE paths), pattern_text.cpp (MATCH and EXISTS paths
// as pattern text), parse_expression.cpp and parse_predicate.cpp.
//
// Every operation throws a value error with its message on the first
// failure; nothing of a partial tree survives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/parse/expression.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/cypher/parse/token.h"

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
    bool at_second(TokenKind kind) const noexcept {
        const Token* second = peek_second();
        return second && second->kind == kind;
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

    // Clauses (parse_query.cpp, parse_updates.cpp): the whole remaining
    // token list as one query.
    CypherQuery parse_query();
    std::vector<ProjectionItem> parse_projection();
    ProjectionItem parse_projection_item();
    std::vector<SetItem> parse_set_items();

    // Paths (parse_paths.cpp, pattern_text.cpp).
    Clause parse_match_clause(bool optional);
    std::vector<Pattern> parse_match_patterns();
    CreatePattern parse_create_pattern();
    CreateNodePattern parse_create_node();
    // The tokens of one MATCH path as pattern-language text; stops before
    // the token that ends the path. Empty when no path starts here.
    std::string pattern_text();

    // Predicates (parse_predicate.cpp); parse_or is the entry.
    Predicate parse_or();
    Predicate parse_and();
    Predicate parse_not();
    Predicate parse_comparison();

    // Expressions (parse_expression.cpp); parse_additive is the entry.
    Expression parse_additive();
    Expression parse_multiplicative();
    Expression parse_unary();
    // A primary and the indexes after it.
    Expression parse_postfix();
    Expression parse_primary();
    Expression parse_list();
    PropertyExpressions parse_property_map();

  private:
    // Counts the levels of recursion the parse is in; past kMaxTreeDepth the
    // input is refused before the stack runs out.
    class NestingGuard {
      public:
        explicit NestingGuard(CypherParser& parser);
        ~NestingGuard() { --parser_.nesting_; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

      private:
        CypherParser& parser_;
    };

    // Builds a tree node, refusing one that makes the tree too deep.
    static Expression make(Expression::Node node);
    static Predicate make(Predicate::Node node);

    Clause parse_clause();
    Clause parse_return();
    Clause parse_with();
    Clause parse_order_by();
    Clause parse_unwind();
    Clause parse_union();
    Clause parse_create();
    Clause parse_delete();
    Clause parse_merge();
    Clause parse_remove();
    // What an item of SET or REMOVE changes: `variable.name`, a property, or
    // `variable:name`, a label. `texts` words the failures for its clause.
    struct ItemTarget {
        std::string variable;
        bool property;
        std::string name;
    };
    struct ItemTargetTexts {
        const char* variable;
        const char* property;
        const char* label;
        const char* separator;
    };
    ItemTarget parse_item_target(const ItemTargetTexts& texts);
    Expression parse_case();
    Expression parse_call_or_access();
    std::vector<Expression> parse_expression_list(TokenKind closing);
    // At '(': whether a path, not a condition, starts here.
    bool starts_path() const noexcept;
    Predicate parse_exists();
    Predicate parse_exists_braces();
    // One path of EXISTS { ... } as pattern text; stops before the '}' or
    // ',' that ends it.
    std::string exists_pattern_text();
    Predicate parse_after_expression(Expression left);
    // The next token when it is an identifier (moved past), else nullptr.
    const Token* take_identifier() noexcept;
    // The text of the next token, which must be an identifier (moved past);
    // else fails with "Expected {what}", then ", got {the token}" when
    // `tell_found`.
    const std::string& expect_identifier(const char* what, bool tell_found = false);

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    size_t nesting_ = 0;
};

// Tokenizes and parses a whole query; throws a value error with the
// tokenizer's or the parser's message.
CypherQuery parse_cypher(std::string_view text);

}  // namespace tw::cypher
