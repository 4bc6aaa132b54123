// The clauses that change the graph: CREATE, MERGE, SET, REMOVE and DELETE.
#include "graph/cypher/parse/parser_cursor.h"

namespace tw::cypher {

// Reads CREATE and then comma-separated paths. The first path is parsed before the loop, so the
// clause always holds at least one. For example, `CREATE (a), (b)-[:R]->(c)` gives two
// CreatePatterns.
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

// Reads one path, then any number of ON CREATE SET and ON MATCH SET parts in any order. A part
// that never appears keeps its std::nullopt.
Clause CypherParser::parse_merge() {
    expect(TokenKind::Merge);
    MergeClause clause{parse_create_pattern(), std::nullopt, std::nullopt};
    while (at(TokenKind::On)) {
        advance();
        // Only the token after ON chooses the branch: CREATE fills on_create, and MATCH fills
        // on_match. At the end of the tokens, display(peek()) prints "None" in the message.
        const bool on_create = at(TokenKind::Create);
        if (!on_create && !at(TokenKind::Match)) {
            throw value_error("Expected CREATE or MATCH after ON in MERGE, got " + display(peek()));
        }
        // Moves past the CREATE or MATCH just checked, so the next token must be SET.
        advance();
        expect(TokenKind::Set);
        // A second ON CREATE SET (or ON MATCH SET) replaces the first.
        (on_create ? clause.on_create : clause.on_match) = parse_set_items();
    }
    return Clause(ClauseKind::Merge, std::move(clause));
}

// After the variable, the separator decides the kind: `n.age` gives {n, true, age} and `n:Person`
// gives {n, false, Person}. The advance consumes the '.' or ':'. A missing separator fails with
// texts.separator alone, which does not name the token found.
CypherParser::ItemTarget CypherParser::parse_item_target(const ItemTargetTexts& texts) {
    ItemTarget target;
    target.variable = expect_identifier(texts.variable, /*tell_found=*/true);
    target.property = at(TokenKind::Dot);
    if (!target.property && !at(TokenKind::Colon)) throw value_error(texts.separator);
    advance();
    target.name =
        expect_identifier(target.property ? texts.property : texts.label, /*tell_found=*/true);
    return target;
}

// Reads comma-separated SET items until a token other than a comma follows an item, so the result
// holds at least one item. A trailing comma fails on the next variable.
std::vector<SetItem> CypherParser::parse_set_items() {
    static constexpr ItemTargetTexts kTexts{"variable name in SET", "property name after '.'",
                                            "label name after ':'",
                                            "Expected '.' or ':' after variable name in SET"};
    std::vector<SetItem> items;
    while (true) {
        ItemTarget target = parse_item_target(kTexts);
        if (target.property) {
            // Only a property item takes '=' and a value. The value is read by parse_additive, the
            // expression entry, so no condition is read here.
            expect(TokenKind::Equals);
            items.emplace_back(
                SetProperty{std::move(target.variable), std::move(target.name), parse_additive()});
        } else {
            items.emplace_back(SetLabel{std::move(target.variable), std::move(target.name)});
        }
        if (!at(TokenKind::Comma)) return items;
        advance();
    }
}

// Reads REMOVE items in the same loop as SET, but without '=' and a value. `REMOVE n.age, n:Tmp`
// gives a RemoveProperty followed by a RemoveLabel.
Clause CypherParser::parse_remove() {
    static constexpr ItemTargetTexts kTexts{
        "variable name in REMOVE", "property name after '.' in REMOVE",
        "label name after ':' in REMOVE", "Expected '.' or ':' after variable name in REMOVE"};
    expect(TokenKind::Remove);
    std::vector<RemoveItem> items;
    while (true) {
        ItemTarget target = parse_item_target(kTexts);
        if (target.property) {
            items.emplace_back(RemoveProperty{std::move(target.variable), std::move(target.name)});
        } else {
            items.emplace_back(RemoveLabel{std::move(target.variable), std::move(target.name)});
        }
        if (!at(TokenKind::Comma)) return Clause(ClauseKind::Remove, std::move(items));
        advance();
    }
}

// DETACH is optional and must come before DELETE. Each item must be a bare identifier, wrapped as
// an expr::Variable through make. For example, `DETACH DELETE a, b` sets detach and holds two
// Variable expressions.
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
