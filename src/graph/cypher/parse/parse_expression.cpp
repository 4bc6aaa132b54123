// Expressions, loosest first: + and -, then * and /, then unary minus, then
// a primary with its postfix indexing. Two-operand levels are
// left-associative.
#include "graph/cypher/parse/parser_cursor.h"

namespace tw::cypher {

// This is the entry point for every expression, so it holds the NestingGuard. Each parenthesis,
// bracket, index or CASE that recurses comes back through here and is counted against
// kMaxTreeDepth before the stack grows. make() separately checks the depth of each finished tree.
Expression CypherParser::parse_additive() {
    NestingGuard guard(*this);
    Expression left = parse_multiplicative();
    while (const Token* next = peek()) {
        if (next->kind == TokenKind::Plus) {
            advance();
            left = make(expr::Add{std::move(left), parse_multiplicative()});
            continue;
        }
        // A minus subtracts only before something that starts an operand
        // plainly; before a parameter, a string or another minus it is left
        // to the caller.
        const Token* after = peek_second();
        // In a - 1 or a - (b) the minus becomes a Subtract. In a - $p, a - 'x' or a minus at the
        // end of input, the loop stops and the Dash stays unread.
        if (next->kind != TokenKind::Dash || !after ||
            (after->kind != TokenKind::LParen && after->kind != TokenKind::Identifier &&
             after->kind != TokenKind::IntLit && after->kind != TokenKind::FloatLit)) {
            break;
        }
        advance();
        left = make(expr::Subtract{std::move(left), parse_multiplicative()});
    }
    return left;
}

// Left-associative: a / b * c builds Multiply{Divide{a, b}, c}.
Expression CypherParser::parse_multiplicative() {
    Expression left = parse_unary();
    while (true) {
        if (at(TokenKind::Star)) {
            advance();
            left = make(expr::Multiply{std::move(left), parse_unary()});
        } else if (at(TokenKind::Slash)) {
            advance();
            left = make(expr::Divide{std::move(left), parse_unary()});
        } else {
            return left;
        }
    }
}

// Only one minus is read here. In --x the second Dash reaches parse_primary, which throws on it.
Expression CypherParser::parse_unary() {
    if (!at(TokenKind::Dash)) return parse_postfix();
    advance();
    // The minus applies to what indexing, property access and calls give:
    // -l[0] is -(l[0]), not the first item of -l, which is no list.
    return make(expr::Negate{parse_postfix()});
}

// Each bracket wraps the result so far, so l[0][1] becomes IndexAccess{IndexAccess{l, 0}, 1}.
Expression CypherParser::parse_postfix() {
    Expression result = parse_primary();
    while (at(TokenKind::LBracket)) {
        advance();
        Expression index = parse_additive();
        expect(TokenKind::RBracket);
        result = make(expr::IndexAccess{std::move(result), std::move(index)});
    }
    return result;
}

Expression CypherParser::parse_primary() {
    const Token* token = peek();
    if (!token) throw value_error("Unexpected end of query in expression");
    switch (token->kind) {
        case TokenKind::Null:
            advance();
            return make(expr::Literal{Value::null()});
        case TokenKind::True:
        case TokenKind::False:
            advance();
            return make(expr::Literal{Value::boolean(token->kind == TokenKind::True)});
        case TokenKind::StringLit:
            advance();
            return make(expr::Literal{Value::string(token->text)});
        case TokenKind::IntLit:
            advance();
            return make(expr::Literal{Value::int64(token->integer)});
        case TokenKind::FloatLit:
            advance();
            return make(expr::Literal{Value::float64(token->real)});
        case TokenKind::Parameter:
            advance();
            return make(expr::Parameter{token->text});
        // The inner tree is returned as it is, with no node for the parentheses, so (a + b) adds
        // no depth level.
        case TokenKind::LParen: {
            advance();
            Expression inner = parse_additive();
            expect(TokenKind::RParen);
            return inner;
        }
        case TokenKind::LBracket:
            advance();
            // Two tokens of lookahead decide the form: an identifier followed by IN starts a
            // comprehension, and anything else is a list literal such as [1, x] or [].
            if (at(TokenKind::Identifier) && at_second(TokenKind::In)) return parse_list();
            return make(expr::ListLiteral{parse_expression_list(TokenKind::RBracket)});
        case TokenKind::Star:
            advance();
            return make(expr::Star{});
        case TokenKind::Identifier:
            return parse_call_or_access();
        case TokenKind::Case:
            return parse_case();
        default:
            throw value_error("Unexpected token in expression: " + display(*token));
    }
}

// name(...) is a call, name.key is a property access, and a bare name is a variable. Only one dot
// is read, so in a.b.c the second dot is left unread.
Expression CypherParser::parse_call_or_access() {
    std::string name = take_identifier()->text;
    if (at(TokenKind::LParen)) {
        advance();
        bool distinct = false;
        if (at(TokenKind::Distinct)) {
            advance();
            distinct = true;
        }
        // count(DISTINCT x) sets distinct. An empty argument list gives a call with no arguments.
        return make(expr::FunctionCall{std::move(name), parse_expression_list(TokenKind::RParen),
                                       distinct});
    }
    if (at(TokenKind::Dot)) {
        advance();
        return make(
            expr::PropertyAccess{std::move(name), expect_identifier("property name after '.'")});
    }
    return make(expr::Variable{std::move(name)});
}

// Reads comma-separated expressions up to and including `closing`, and an immediate `closing`
// gives an empty list. In [1,] the trailing comma makes parse_additive meet the closing token and
// throw.
std::vector<Expression> CypherParser::parse_expression_list(TokenKind closing) {
    std::vector<Expression> items;
    if (!at(closing)) {
        items.push_back(parse_additive());
        while (at(TokenKind::Comma)) {
            advance();
            items.push_back(parse_additive());
        }
    }
    expect(closing);
    return items;
}

// With an operand, each WHEN holds a value compared with it. Without one, each WHEN holds a
// condition from parse_or. So both CASE x WHEN 1 THEN ... and CASE WHEN x > 1 THEN ... fill a
// CaseCondition.
Expression CypherParser::parse_case() {
    expect(TokenKind::Case);
    expr::Case result;
    // CASE END has no operand to read: it lacks its WHEN branches.
    if (!at(TokenKind::When) && !at(TokenKind::End)) result.operand = parse_additive();
    while (at(TokenKind::When)) {
        advance();
        CaseCondition condition =
            result.operand ? CaseCondition(parse_additive()) : CaseCondition(parse_or());
        expect(TokenKind::Then);
        result.when_clauses.push_back({std::move(condition), parse_additive()});
    }
    // CASE END, CASE x END and CASE ELSE y END all reach here with no branch and are refused.
    if (result.when_clauses.empty()) {
        throw value_error("CASE expression requires at least one WHEN clause");
    }
    if (at(TokenKind::Else)) {
        advance();
        result.else_expr = parse_additive();
    }
    expect(TokenKind::End);
    return make(std::move(result));
}

// Called after the opening bracket. The variable name is a reference into the tokens and is copied
// into the node. In [x IN l WHERE x > 1 | x * 2] both optional parts are filled, and either may be
// absent.
Expression CypherParser::parse_list() {
    const std::string& variable = expect_identifier("variable name in list comprehension");
    expect(TokenKind::In);
    Expression list = parse_additive();
    std::optional<Box<Predicate>> filter;
    if (at(TokenKind::Where)) {
        advance();
        filter = parse_or();
    }
    std::optional<Box<Expression>> map;
    if (at(TokenKind::Pipe)) {
        advance();
        map = parse_additive();
    }
    expect(TokenKind::RBracket);
    return make(
        expr::ListComprehension{variable, std::move(list), std::move(filter), std::move(map)});
}

// {} gives no pairs. Otherwise each key is an identifier followed by a colon and an expression,
// with commas between pairs. A trailing comma reaches take_identifier with no key and throws.
PropertyExpressions CypherParser::parse_property_map() {
    expect(TokenKind::LBrace);
    PropertyExpressions pairs;
    if (at(TokenKind::RBrace)) {
        advance();
        return pairs;
    }
    while (true) {
        const Token* key = take_identifier();
        if (!key) throw value_error("Expected property key, got " + display(peek()));
        expect(TokenKind::Colon);
        pairs.emplace_back(key->text, parse_additive());
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    expect(TokenKind::RBrace);
    return pairs;
}

}  // namespace tw::cypher
