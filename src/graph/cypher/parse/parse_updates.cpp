// The clauses that change the graph: CREATE, MERGE, SET, REMOVE and DELETE.
#include "graph/cypher/parse/parser_cursor.h"

namespace tw::cypher {

Clause CypherParser::parse_create() {
    expect(TokenKind::Create);
    std::vector<CreatePattern> patterns;
    patterns.push_back(parse_create_pattern());
    while (at(TokenKind::Comma)) {
        advance();
        patterns.push_back(parse_create_pattern());
    }
    return Clause(ClauseKind::Create, std::move(patterns));
}

Clause CypherParser::parse_merge() {
    expect(TokenKind::Merge);
    MergeClause clause{parse_create_pattern(), std::nullopt, std::nullopt};
    while (at(TokenKind::On)) {
        advance();
        const bool on_create = at(TokenKind::Create);
        if (!on_create && !at(TokenKind::Match)) {
            throw value_error("Expected CREATE or MATCH after ON in MERGE, got " + display(peek()));
        }
        advance();
        expect(TokenKind::Set);
        // A second ON CREATE SET (or ON MATCH SET) replaces the first.
        (on_create ? clause.on_create : clause.on_match) = parse_set_items();
    }
    return Clause(ClauseKind::Merge, std::move(clause));
}

std::vector<SetItem> CypherParser::parse_set_items() {
    std::vector<SetItem> items;
    while (true) {
        const std::string& variable =
            expect_identifier("variable name in SET", /*tell_found=*/true);
        if (at(TokenKind::Dot)) {
            advance();
            const std::string& property =
                expect_identifier("property name after '.'", /*tell_found=*/true);
            expect(TokenKind::Equals);
            items.emplace_back(SetProperty{variable, property, parse_additive()});
        } else if (at(TokenKind::Colon)) {
            advance();
            items.emplace_back(
                SetLabel{variable, expect_identifier("label name after ':'", /*tell_found=*/true)});
        } else {
            throw value_error("Expected '.' or ':' after variable name in SET");
        }
        if (!at(TokenKind::Comma)) return items;
        advance();
    }
}

Clause CypherParser::parse_remove() {
    expect(TokenKind::Remove);
    std::vector<RemoveItem> items;
    while (true) {
        const std::string& variable =
            expect_identifier("variable name in REMOVE", /*tell_found=*/true);
        if (at(TokenKind::Dot)) {
            advance();
            items.emplace_back(RemoveProperty{
                variable,
                expect_identifier("property name after '.' in REMOVE", /*tell_found=*/true)});
        } else if (at(TokenKind::Colon)) {
            advance();
            items.emplace_back(RemoveLabel{
                variable,
                expect_identifier("label name after ':' in REMOVE", /*tell_found=*/true)});
        } else {
            throw value_error("Expected '.' or ':' after variable name in REMOVE");
        }
        if (!at(TokenKind::Comma)) return Clause(ClauseKind::Remove, std::move(items));
        advance();
    }
}

Clause CypherParser::parse_delete() {
    DeleteClause clause;
    if (at(TokenKind::Detach)) {
        advance();
        clause.detach = true;
    }
    expect(TokenKind::Delete);
    while (true) {
        clause.expressions.push_back(make(
            expr::Variable{expect_identifier("variable name in DELETE", /*tell_found=*/true)}));
        if (!at(TokenKind::Comma)) return Clause(ClauseKind::Delete, std::move(clause));
        advance();
    }
}

}  // namespace tw::cypher
