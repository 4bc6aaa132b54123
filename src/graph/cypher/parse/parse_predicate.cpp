// Conditions, loosest first: OR, AND, NOT, then one comparison-level
// construct: EXISTS, a parenthesised condition, or an expression with an
// optional IS [NOT] NULL, IN, STARTS WITH, ENDS WITH, CONTAINS or
// comparison operator.
#include <string>

#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/variable_kinds.h"
#include "graph/pattern/pattern_parser.h"

namespace tw::cypher {

// OR binds loosest, so a OR b AND c builds Or{a, And{b, c}}. The guard counts each re-entry
// through parentheses, CASE conditions and comprehension filters.
Predicate CypherParser::parse_or() {
    NestingGuard guard(*this);
    Predicate left = parse_and();
    while (at(TokenKind::Or)) {
        advance();
        left = make(pred::Or{std::move(left), parse_and()});
    }
    return left;
}

Predicate CypherParser::parse_and() {
    Predicate left = parse_not();
    while (at(TokenKind::And)) {
        advance();
        left = make(pred::And{std::move(left), parse_not()});
    }
    return left;
}

// Each NOT recurses and takes its own guard level, so NOT NOT NOT x costs three levels. A long run
// of NOTs is stopped by the depth limit.
Predicate CypherParser::parse_not() {
    if (!at(TokenKind::Not)) return parse_comparison();
    NestingGuard guard(*this);
    advance();
    return make(pred::Not{parse_not()});
}

// Decides, at an open parenthesis, whether a path pattern follows rather than a parenthesised
// condition. Positions past the end read as Semicolon, so the lookahead stays inside tokens_. (),
// (: and (n:Person count as paths, as do (n)- and (n)<-. (n) alone, (n > 1) and (a OR b) do not.
bool CypherParser::starts_path() const noexcept {
    const auto kind_at = [this](size_t ahead) {
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead].kind : TokenKind::Semicolon;
    };
    const TokenKind after = kind_at(1);
    if (after == TokenKind::RParen || after == TokenKind::Colon) return true;
    if (after != TokenKind::Identifier) return false;
    // (n:Label ..., or (n) followed by an edge: a condition in parentheses
    // is never followed by - or <.
    return kind_at(2) == TokenKind::Colon ||
           (kind_at(2) == TokenKind::RParen &&
            (kind_at(3) == TokenKind::Dash || kind_at(3) == TokenKind::LessThan));
}

Predicate CypherParser::parse_comparison() {
    if (at(TokenKind::Exists)) return parse_exists();
    // Without a second token, a lone '(' falls through to parse_additive, whose primary then
    // reports the end of the query.
    if (at(TokenKind::LParen) && peek_second()) {
        if (starts_path()) throw value_error("Pattern predicates in WHERE not yet supported");
        advance();
        Predicate inner = parse_or();
        expect(TokenKind::RParen);
        return inner;
    }
    return parse_after_expression(parse_additive());
}

// With end of input or any token that is not an operator, WHERE n.active becomes
// Comparison{n.active, NotEquals, false}. The token found is left for the caller.
Predicate CypherParser::parse_after_expression(Expression left) {
    // An expression standing alone is true unless it is false.
    const auto truthy = [this](Expression e) {
        return make(pred::Comparison{std::move(e), ComparisonOperator::NotEquals,
                                     make(expr::Literal{Value::boolean(false)})});
    };
    const Token* next = peek();
    if (!next) return truthy(std::move(left));
    ComparisonOperator op;
    switch (next->kind) {
        case TokenKind::Is:
            advance();
            if (at(TokenKind::Not)) {
                advance();
                expect(TokenKind::Null);
                return make(pred::IsNotNull{std::move(left)});
            }
            expect(TokenKind::Null);
            return make(pred::IsNull{std::move(left)});
        // IN takes only a bracketed list written out item by item. IN followed by a parameter or a
        // variable fails at expect.
        case TokenKind::In:
            advance();
            expect(TokenKind::LBracket);
            return make(pred::In{std::move(left), parse_expression_list(TokenKind::RBracket)});
        // STARTS and ENDS arrive as single tokens that must be followed by WITH, while CONTAINS
        // stands alone.
        case TokenKind::StartsWith:
            advance();
            expect(TokenKind::With);
            return make(pred::StartsWith{std::move(left), parse_additive()});
        case TokenKind::EndsWith:
            advance();
            expect(TokenKind::With);
            return make(pred::EndsWith{std::move(left), parse_additive()});
        case TokenKind::Contains:
            advance();
            return make(pred::Contains{std::move(left), parse_additive()});
        case TokenKind::Equals:
            op = ComparisonOperator::Equals;
            break;
        case TokenKind::NotEquals:
            op = ComparisonOperator::NotEquals;
            break;
        case TokenKind::LessThan:
            op = ComparisonOperator::LessThan;
            break;
        case TokenKind::LessThanEquals:
            op = ComparisonOperator::LessThanEq;
            break;
        case TokenKind::GreaterThan:
            op = ComparisonOperator::GreaterThan;
            break;
        case TokenKind::GreaterThanEquals:
            op = ComparisonOperator::GreaterThanEq;
            break;
        case TokenKind::RegexMatch:
            op = ComparisonOperator::RegexMatch;
            break;
        default:
            return truthy(std::move(left));
    }
    // Only the comparison operators reach here. Each consumes its token and one right operand, so
    // in a = b = c the second = is left for the caller.
    advance();
    return make(pred::Comparison{std::move(left), op, parse_additive()});
}

// Reads both EXISTS { ... } and EXISTS((...)). The parenthesised form takes exactly one pattern,
// and EXISTS(n.prop) is refused because the second token must be another '('. The variable kinds
// are checked in both forms.
Predicate CypherParser::parse_exists() {
    expect(TokenKind::Exists);
    if (at(TokenKind::LBrace)) {
        advance();
        return parse_exists_braces();
    }
    if (!at(TokenKind::LParen)) throw value_error("Expected '{' or '(' after EXISTS");
    advance();
    if (!at(TokenKind::LParen)) {
        throw value_error(
            "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->())");
    }
    std::vector<Pattern> patterns;
    try {
        patterns.push_back(parse_pattern(pattern_text()));
    } catch (const PatternSyntaxError& e) {
        throw value_error(e.what());
    }
    expect(TokenKind::RParen);
    check_pattern_variable_kinds(patterns);
    return make(pred::Exists{std::move(patterns)});
}

// Reads comma-separated patterns up to the closing brace. An empty text before any pattern throws.
// An empty text after a comma stops the loop, and expect(RBrace) then decides.
Predicate CypherParser::parse_exists_braces() {
    std::vector<Pattern> patterns;
    while (true) {
        const std::string text = exists_pattern_text();
        if (text.empty()) {
            if (patterns.empty()) throw value_error("Expected a pattern inside EXISTS { }");
            break;
        }
        try {
            patterns.push_back(parse_pattern(text));
        } catch (const PatternSyntaxError& e) {
            throw value_error(std::string("Pattern parse error in EXISTS: ") + e.what());
        }
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    expect(TokenKind::RBrace);
    check_pattern_variable_kinds(patterns);
    return make(pred::Exists{std::move(patterns)});
}

}  // namespace tw::cypher
