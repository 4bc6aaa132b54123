// MATCH paths and the paths of EXISTS, rendered from their tokens back to
// pattern-language text for parse_pattern: one rendering for both, so their
// pattern maps take the same values, parameters included.
//
// Pieces are joined with blanks, so that two names, or a name and a
// number, never run together into one different token.
#include <charconv>
#include <cmath>
#include <string>

#include "datatypes/value_ops.h"
#include "graph/cypher/parse/parser_cursor.h"

namespace tw::cypher {
namespace {

bool is_plain_name(std::string_view text) {
    if (text.empty()) return false;
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!letter(text[0])) return false;
    for (char c : text) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Appends the pattern-language text of one token; false when the token has
// none. Strings are quoted so the pattern language reads back the same
// value, and whole floats keep their ".0" so they stay floats there.
bool append_piece(std::string& out, const Token& token) {
    if (!out.empty()) out.push_back(' ');
    switch (token.kind) {
        case TokenKind::True:
            out += "true";
            return true;
        case TokenKind::False:
            out += "false";
            return true;
        case TokenKind::LParen:
            out += '(';
            return true;
        case TokenKind::RParen:
            out += ')';
            return true;
        case TokenKind::LBracket:
            out += '[';
            return true;
        case TokenKind::RBracket:
            out += ']';
            return true;
        case TokenKind::LBrace:
            out += '{';
            return true;
        case TokenKind::RBrace:
            out += '}';
            return true;
        case TokenKind::Colon:
            out += ':';
            return true;
        case TokenKind::Comma:
            out += ',';
            return true;
        case TokenKind::Dot:
            out += '.';
            return true;
        case TokenKind::Dash:
            out += '-';
            return true;
        case TokenKind::GreaterThan:
            out += '>';
            return true;
        case TokenKind::LessThan:
            out += '<';
            return true;
        case TokenKind::Star:
            out += '*';
            return true;
        case TokenKind::DotDot:
            out += "..";
            return true;
        case TokenKind::Parameter:
            out += '$';
            out += token.text;
            return true;
        case TokenKind::Identifier:
            if (!is_plain_name(token.text)) return false;
            out += token.text;
            return true;
        case TokenKind::StringLit:
            out += '\'';
            for (char c : token.text) {
                if (c == '\\' || c == '\'') out += '\\';
                out += c;
            }
            out += '\'';
            return true;
        case TokenKind::IntLit: {
            char buf[24];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, token.integer).ptr);
            return true;
        }
        case TokenKind::FloatLit: {
            // A literal too long for a double has no text the pattern
            // language would read back.
            if (!std::isfinite(token.real)) return false;
            const std::string digits = format_float_shortest(token.real, false);
            out += digits;
            if (digits.find('.') == std::string::npos) out += ".0";
            return true;
        }
        default:
            return false;
    }
}

// Whether `kind` ends a MATCH path outside all parentheses and brackets.
bool ends_path(TokenKind kind, const Token* after) {
    switch (kind) {
        case TokenKind::Match:
        case TokenKind::Where:
        case TokenKind::Return:
        case TokenKind::With:
        case TokenKind::Limit:
        case TokenKind::Skip:
        case TokenKind::Unwind:
        case TokenKind::Union:
        case TokenKind::Create:
        case TokenKind::Set:
        case TokenKind::Delete:
        case TokenKind::Detach:
        case TokenKind::Merge:
        case TokenKind::Remove:
        case TokenKind::On:
        case TokenKind::Comma:
        case TokenKind::RParen:
            return true;
        case TokenKind::Optional:
            return after && after->kind == TokenKind::Match;
        case TokenKind::Order:
            return after && after->kind == TokenKind::By;
        default:
            return false;
    }
}

// Renders tokens from the cursor until `ends(token, parens, brackets)`
// says the path ends before that token, or the tokens run out.
template <class Ends>
std::string render_path(CypherParser& parser, const char* context, Ends ends) {
    std::string text;
    int parens = 0;
    int brackets = 0;
    while (const Token* token = parser.peek()) {
        if (ends(*token, parens, brackets)) break;
        if (!append_piece(text, *token)) {
            throw value_error(std::string("Unexpected token in ") + context +
                              " pattern: " + display(*token));
        }
        if (token->kind == TokenKind::LParen) ++parens;
        if (token->kind == TokenKind::RParen) --parens;
        if (token->kind == TokenKind::LBracket) ++brackets;
        if (token->kind == TokenKind::RBracket) --brackets;
        parser.advance();
    }
    return text;
}

}  // namespace

std::string CypherParser::pattern_text() {
    return render_path(*this, "MATCH", [this](const Token& token, int parens, int brackets) {
        if (parens != 0) return false;
        return brackets == 0 ? ends_path(token.kind, peek_second())
                             : token.kind == TokenKind::RParen;
    });
}

std::string CypherParser::exists_pattern_text() {
    return render_path(*this, "EXISTS", [](const Token& token, int parens, int brackets) {
        return parens == 0 && brackets == 0 &&
               (token.kind == TokenKind::RBrace || token.kind == TokenKind::Comma);
    });
}

}  // namespace tw::cypher
