// The paths of MATCH, OPTIONAL MATCH, CREATE and MERGE.
//
// MATCH paths are rendered back to pattern text and read by the pattern
// language's own parser, so match_pattern and MATCH share one grammar and
// one matcher. CREATE and MERGE paths are read here, because their property
// values are full expressions.
#include <string>

#include "datatypes/ascii_case.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/pattern/pattern_parser.h"

namespace tw::cypher {

// In p = MATCH-style input, the path name is found with two tokens of lookahead. For p =
// shortestPath(...), the function name and its opening parenthesis are also consumed, and the
// closing one is expected after the patterns. Only one assignment is recorded per clause.
Clause CypherParser::parse_match_clause(bool optional) {
    expect(TokenKind::Match);
    MatchClause clause;
    std::optional<PathAssignment> assignment;
    if (at(TokenKind::Identifier) && at_second(TokenKind::Equals)) {
        assignment = PathAssignment{peek()->text, 0, false};
        advance();
        advance();
        // The function name is matched ignoring ASCII case, so shortestPath and SHORTESTPATH both
        // qualify.
        if (at(TokenKind::Identifier) && equals_ignore_ascii_case(peek()->text, "shortestpath") &&
            at_second(TokenKind::LParen)) {
            advance();
            advance();
            assignment->is_shortest_path = true;
        }
    }
    clause.patterns = parse_match_patterns();
    if (assignment) {
        if (assignment->is_shortest_path) expect(TokenKind::RParen);
        clause.path_assignments.push_back(std::move(*assignment));
    }
    return Clause(optional ? ClauseKind::OptionalMatch : ClauseKind::Match, std::move(clause));
}

// Each pattern's tokens are rendered back to text by pattern_text() and parsed by the pattern
// parser. Its syntax errors are rethrown as value errors, so callers see one error type. Empty
// text means no pattern was found.
std::vector<Pattern> CypherParser::parse_match_patterns() {
    std::vector<Pattern> patterns;
    while (true) {
        const std::string text = pattern_text();
        if (text.empty()) throw value_error("Expected a pattern in MATCH clause");
        try {
            patterns.push_back(parse_pattern(text));
        } catch (const PatternSyntaxError& e) {
            throw value_error(std::string("Pattern parse error: ") + e.what());
        }
        if (!at(TokenKind::Comma)) return patterns;
        // The limit is checked only when another comma follows. So exactly kMaxMatchPatterns
        // patterns are accepted, and the comma announcing one more is refused.
        if (patterns.size() == kMaxMatchPatterns) {
            throw value_error("Too many patterns in one MATCH: more than " +
                              std::to_string(kMaxMatchPatterns));
        }
        advance();
    }
}

// (), (n), (:L) and (n:L {k: v}) are all accepted, because the variable, the label and the
// properties are each optional.
CreateNodePattern CypherParser::parse_create_node() {
    expect(TokenKind::LParen);
    CreateNodePattern node;
    if (const Token* variable = take_identifier()) node.variable = variable->text;
    if (at(TokenKind::Colon)) {
        advance();
        node.label = expect_identifier("label name after ':'");
    }
    if (at(TokenKind::LBrace)) node.properties = parse_property_map();
    expect(TokenKind::RParen);
    return node;
}

// Builds an alternating chain of node, edge, node. -[:T]-> gives Outgoing and <-[:T]- gives
// Incoming. Both arrows or neither throws, and so does an edge without a type.
CreatePattern CypherParser::parse_create_pattern() {
    CreatePattern pattern;
    pattern.elements.emplace_back(parse_create_node());
    while (at(TokenKind::Dash) || at(TokenKind::LessThan)) {
        const bool left_arrow = at(TokenKind::LessThan);
        if (left_arrow) advance();
        expect(TokenKind::Dash);
        expect(TokenKind::LBracket);
        CreateEdgePattern edge;
        // The identifier is taken as a variable only when ':' or ']' follows. [r] passes this test
        // but then throws for the missing type.
        if (at(TokenKind::Identifier) &&
            (at_second(TokenKind::Colon) || at_second(TokenKind::RBracket))) {
            edge.variable = take_identifier()->text;
        }
        if (!at(TokenKind::Colon)) {
            throw value_error("CREATE requires a relationship type (e.g. [:KNOWS])");
        }
        advance();
        edge.connection_type = expect_identifier("relationship type after ':'");
        if (at(TokenKind::LBrace)) edge.properties = parse_property_map();
        expect(TokenKind::RBracket);
        expect(TokenKind::Dash);
        if (at(TokenKind::GreaterThan)) {
            advance();
            if (left_arrow) throw value_error("Cannot have both < and > in CREATE edge pattern");
            edge.direction = EdgeDirection::Outgoing;
        } else {
            if (!left_arrow) throw value_error("CREATE edges must have a direction (-> or <-)");
            edge.direction = EdgeDirection::Incoming;
        }
        pattern.elements.emplace_back(std::move(edge));
        pattern.elements.emplace_back(parse_create_node());
    }
    return pattern;
}

}  // namespace tw::cypher
