// The clause loop and the clauses that only read: RETURN, WITH, ORDER BY,
// SKIP, LIMIT, UNWIND and UNION.
#include <string>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/parse/tokenizer.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {
namespace {

// Shared by the nesting guard and make(), so both limits give the same message.
[[noreturn]] void too_deep() {
    throw value_error("Query nested too deeply: more than " + std::to_string(kMaxTreeDepth) +
                      " levels");
}

}  // namespace

// Raises the parser's nesting count and refuses to go past kMaxTreeDepth. The count is restored
// before throwing because a constructor that throws leaves no object, so the guard's destructor
// never runs for it.
CypherParser::NestingGuard::NestingGuard(CypherParser& parser) : parser_(parser) {
    if (++parser_.nesting_ > kMaxTreeDepth) {
        --parser_.nesting_;
        too_deep();
    }
}

// Builds the node, whose constructor sets its depth from its children, and refuses trees deeper
// than kMaxTreeDepth. The parse functions here build their nodes through these two overloads.
Expression CypherParser::make(Expression::Node node) {
    Expression e(std::move(node));
    if (e.depth > kMaxTreeDepth) too_deep();
    return e;
}

Predicate CypherParser::make(Predicate::Node node) {
    Predicate p(std::move(node));
    if (p.depth > kMaxTreeDepth) too_deep();
    return p;
}

// Returns a pointer into tokens_ and steps past that token. When the next token is not an
// identifier, it returns nullptr without moving.
const Token* CypherParser::take_identifier() noexcept {
    if (!at(TokenKind::Identifier)) return nullptr;
    return &tokens_[pos_++];
}

// The returned reference points into the parser's tokens, and the callers here copy it into their
// nodes. With tell_found, the message also names the token that was found.
const std::string& CypherParser::expect_identifier(const char* what, bool tell_found) {
    if (const Token* identifier = take_identifier()) return identifier->text;
    throw value_error(std::string("Expected ") + what +
                      (tell_found ? ", got " + display(peek()) : std::string()));
}

namespace {

// Lists each parameter name once, in order of first appearance, so $a + $b + $a gives a, b. The
// set holds views into `tokens`, which outlives it within this call.
std::vector<std::string> parameter_names(const std::vector<Token>& tokens) {
    std::vector<std::string> names;
    HashSet<std::string_view> seen;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Parameter && seen.insert(token.text).second) {
            names.push_back(token.text);
        }
    }
    return names;
}

}  // namespace

// Names are gathered before the tokens are moved into the parser. They come from every token, so
// one list covers the whole query, including each part after a UNION.
CypherQuery parse_cypher(std::string_view text) {
    std::vector<Token> tokens = tokenize_cypher(text);
    std::vector<std::string> parameters = parameter_names(tokens);
    CypherQuery query = CypherParser(std::move(tokens)).parse_query();
    query.parameters = std::move(parameters);
    return query;
}

// UNION also enters here for the rest of the query, so each UNION is one more guarded level and
// the inner call reads every remaining clause. Semicolons between clauses are skipped, and each
// clause's variable kinds are checked as soon as it is read. Input made only of semicolons gives
// Empty query.
CypherQuery CypherParser::parse_query() {
    NestingGuard guard(*this);
    CypherQuery query;
    if (at(TokenKind::Explain)) {
        advance();
        query.explain = true;
    }
    while (!at_end()) {
        if (at(TokenKind::Semicolon)) {
            advance();
            continue;
        }
        query.clauses.push_back(parse_clause());
        check_clause_variable_kinds(query.clauses.back());
    }
    if (query.clauses.empty()) throw value_error("Empty query");
    return query;
}

Clause CypherParser::parse_clause() {
    // parse_query calls this only when tokens remain, so the token peeked here exists.
    const Token& keyword = *peek();
    switch (keyword.kind) {
        case TokenKind::Match:
            return parse_match_clause(false);
        case TokenKind::Optional:
            advance();
            if (!at(TokenKind::Match)) throw value_error("Expected MATCH after OPTIONAL");
            return parse_match_clause(true);
        // A WHERE standing as its own clause, such as one after MATCH, becomes a separate Where
        // clause holding the condition.
        case TokenKind::Where:
            advance();
            return Clause(ClauseKind::Where, parse_or());
        case TokenKind::Return:
            return parse_return();
        case TokenKind::With:
            return parse_with();
        case TokenKind::Order:
            return parse_order_by();
        case TokenKind::Skip:
            advance();
            return Clause(ClauseKind::Skip, parse_additive());
        case TokenKind::Limit:
            advance();
            return Clause(ClauseKind::Limit, parse_additive());
        case TokenKind::Unwind:
            return parse_unwind();
        case TokenKind::Union:
            return parse_union();
        case TokenKind::Create:
            return parse_create();
        case TokenKind::Set:
            advance();
            return Clause(ClauseKind::Set, parse_set_items());
        case TokenKind::Detach:
        case TokenKind::Delete:
            return parse_delete();
        case TokenKind::Merge:
            return parse_merge();
        case TokenKind::Remove:
            return parse_remove();
        default:
            throw value_error("Unexpected token at start of clause: " + display(keyword));
    }
}

// RETURN DISTINCT a, b AS x: the projection needs at least one item, because parse_projection
// always reads a first one.
Clause CypherParser::parse_return() {
    expect(TokenKind::Return);
    ReturnClause clause;
    if (at(TokenKind::Distinct)) {
        advance();
        clause.distinct = true;
    }
    clause.items = parse_projection();
    return Clause(ClauseKind::Return, std::move(clause));
}

// A WHERE directly after a WITH's items is stored inside the WITH, not as a following Where
// clause.
Clause CypherParser::parse_with() {
    expect(TokenKind::With);
    WithClause clause;
    if (at(TokenKind::Distinct)) {
        advance();
        clause.distinct = true;
    }
    clause.items = parse_projection();
    if (at(TokenKind::Where)) {
        advance();
        clause.where_clause = parse_or();
    }
    return Clause(ClauseKind::With, std::move(clause));
}

std::vector<ProjectionItem> CypherParser::parse_projection() {
    std::vector<ProjectionItem> items;
    items.push_back(parse_projection_item());
    while (at(TokenKind::Comma)) {
        advance();
        items.push_back(parse_projection_item());
    }
    return items;
}

// Without AS, the alias stays empty.
ProjectionItem CypherParser::parse_projection_item() {
    ProjectionItem item{parse_additive(), std::nullopt};
    if (at(TokenKind::As)) {
        advance();
        item.alias = expect_identifier("alias name after AS");
    }
    return item;
}

// Each item starts ascending. ASC is read and dropped, and DESC clears the flag. The advance at
// the top of each later round consumes the comma that the loop test saw.
Clause CypherParser::parse_order_by() {
    expect(TokenKind::Order);
    expect(TokenKind::By);
    std::vector<OrderItem> items;
    do {
        if (!items.empty()) advance();  // the comma
        OrderItem item{parse_additive(), true};
        if (at(TokenKind::Desc)) {
            advance();
            item.ascending = false;
        } else if (at(TokenKind::Asc)) {
            advance();
        }
        items.push_back(std::move(item));
    } while (at(TokenKind::Comma));
    return Clause(ClauseKind::OrderBy, std::move(items));
}

// UNWIND needs AS and an alias, so UNWIND [1, 2] AS x becomes UnwindClause{[1, 2], x}.
Clause CypherParser::parse_unwind() {
    expect(TokenKind::Unwind);
    Expression expression = parse_additive();
    expect(TokenKind::As);
    const Token* alias = take_identifier();
    if (!alias) throw value_error("Expected alias after UNWIND ... AS");
    return Clause(ClauseKind::Unwind, UnwindClause{std::move(expression), alias->text});
}

// The right side of UNION is a whole nested query that reads every clause left, so a chain of
// UNIONs nests one query per UNION.
Clause CypherParser::parse_union() {
    expect(TokenKind::Union);
    bool all = false;
    if (at(TokenKind::All)) {
        advance();
        all = true;
    }
    return Clause(ClauseKind::Union, UnionClause{all, parse_query()});
}

}  // namespace tw::cypher
