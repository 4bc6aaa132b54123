/*
 * Turns the token list of one pattern into a Pattern by recursive descent: one node, then any
 * number of edge-node pairs, so the elements always alternate node and edge and start and end with
 * a node. PatternParser owns the tokens and a cursor pos_ that every method moves forward. Each
 * method consumes its own construct and leaves pos_ on the token after it. Any mismatch throws
 * PatternSyntaxError with a message for the user. Property values become equality matchers:
 * literals are resolved here, and parameters are kept by name.
 */
#include "graph/pattern/pattern_parser.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/pattern/pattern_tokenizer.h"

namespace tw {
namespace {

using Kind = PatternTokenKind;

// Thrown when ':' is not followed by an identifier, e.g. "(n:)" or "(:5)"; the edge message below
// covers the same case inside brackets.
const char kNodeTypeMessage[] =
    "Expected node type name after ':'. Example: (:Person) or (n:Person)";
const char kEdgeTypeMessage[] =
    "Expected connection/edge type after ':'. Example: -[:KNOWS]-> or -[e:WORKS_AT]->";

class PatternParser {
  public:
    // parse_properties keeps string_views into these tokens, so tokens_ must not change while a
    // parse runs.
    explicit PatternParser(std::vector<PatternToken> tokens) : tokens_(std::move(tokens)) {}

    Pattern parse() {
        Pattern pattern;
        pattern.elements.emplace_back(parse_node());
        size_t edges = 0;
        while (at(Kind::Dash) || at(Kind::LessThan)) {
            // The count is checked before each edge is parsed, so 100 edges are accepted and the
            // 101st throws.
            if (++edges > kMaxPatternEdges) {
                throw PatternSyntaxError("Syntax error: a pattern may hold at most " +
                                         std::to_string(kMaxPatternEdges) +
                                         " edges. Split it into shorter patterns.");
            }
            pattern.elements.emplace_back(parse_edge());
            pattern.elements.emplace_back(parse_node());
        }
        // Anything left over would otherwise be dropped without a word.
        if (pos_ < tokens_.size()) {
            throw PatternSyntaxError(
                std::string(
                    "Syntax error: expected '-', '<' or the end of the pattern, but found '") +
                pattern_token_kind_name(tokens_[pos_].kind) + "'. Check your pattern syntax.");
        }
        return pattern;
    }

  private:
    // Never reads past the end: at the end of input every check is false, and the caller's expect
    // then reports the end.
    bool at(Kind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

    void expect(Kind kind) {
        // pos_ moves on even when the check fails; the throw ends the parse anyway.
        const size_t at_pos = pos_++;
        if (at_pos >= tokens_.size()) {
            throw PatternSyntaxError(std::string("Syntax error: expected '") +
                                     pattern_token_kind_name(kind) +
                                     "', but reached end of pattern. Pattern may be incomplete.");
        }
        if (tokens_[at_pos].kind != kind) {
            throw PatternSyntaxError(std::string("Syntax error: expected '") +
                                     pattern_token_kind_name(kind) + "', but found '" +
                                     pattern_token_kind_name(tokens_[at_pos].kind) +
                                     "'. Check your pattern syntax.");
        }
    }

    // The name after ':' of a node or an edge.
    std::string type_name(const char* message) {
        ++pos_;  // the colon
        // Callers reach here only when at a colon, so the colon is skipped without a check. An
        // identifier must follow, or the caller's message is thrown; e.g. "-[e:]->" gives the edge
        // example.
        const size_t at_pos = pos_++;
        if (at_pos >= tokens_.size() || tokens_[at_pos].kind != Kind::Identifier) {
            throw PatternSyntaxError(message);
        }
        return tokens_[at_pos].text;
    }

    // "name", "name:Type" or ":Type", each part optional.
    void variable_and_type(std::optional<std::string>& variable, std::optional<std::string>& type,
                           const char* type_message) {
        // A leading colon gives a typed element with no variable, and an identifier alone gives a
        // variable with no type. Neither, as in "()" or "-[]-", leaves both empty.
        if (at(Kind::Colon)) {
            type = type_name(type_message);
        } else if (at(Kind::Identifier)) {
            variable = tokens_[pos_++].text;
            if (at(Kind::Colon)) type = type_name(type_message);
        }
    }

    NodePattern parse_node() {
        NodePattern node;
        expect(Kind::LParen);
        variable_and_type(node.variable, node.node_type, kNodeTypeMessage);
        if (at(Kind::LBrace)) node.properties = parse_properties();
        expect(Kind::RParen);
        return node;
    }

    EdgePattern parse_edge() {
        EdgePattern edge;
        // "<-[..]-" is Incoming, "-[..]->" Outgoing and "-[..]-" Both. The '<' is consumed here so
        // that expect(Dash) sees the first dash.
        const bool left_arrow = at(Kind::LessThan);
        if (left_arrow) ++pos_;
        expect(Kind::Dash);
        expect(Kind::LBracket);
        variable_and_type(edge.variable, edge.connection_type, kEdgeTypeMessage);
        // Only a '*' makes the edge variable-length; without one, var_length stays as the
        // EdgePattern default.
        if (at(Kind::Star)) {
            ++pos_;
            edge.var_length = parse_hops();
        }
        if (at(Kind::LBrace)) edge.properties = parse_properties();
        expect(Kind::RBracket);
        expect(Kind::Dash);
        if (at(Kind::GreaterThan)) {
            ++pos_;
            if (left_arrow) {
                throw PatternSyntaxError(
                    "Invalid edge pattern: cannot have both '<' and '>' arrows. Use -[]-> for "
                    "outgoing, <-[]- for incoming, or -[]- for both directions.");
            }
            edge.direction = EdgeDirection::Outgoing;
        } else {
            edge.direction = left_arrow ? EdgeDirection::Incoming : EdgeDirection::Both;
        }
        return edge;
    }

    size_t hop_count() {
        // Called only at an IntLit. The cast turns a negative n into a huge unsigned value, so it
        // is rejected as too large as well; exactly kMaxHops (1000) passes.
        const int64_t n = tokens_[pos_++].integer;
        if (uint64_t(n) > kMaxHops) {
            throw PatternSyntaxError("Syntax error: hop count " + std::to_string(n) +
                                     " is too large. A variable-length edge may span at most " +
                                     std::to_string(kMaxHops) + " hops.");
        }
        return static_cast<size_t>(n);
    }

    // "*3" gives min = max = 3; "*2..5" gives 2 and 5; "*2.." sets min 2 and leaves max and
    // max_written at their HopRange defaults; "*..3" sets only max; a bare "*" keeps the whole
    // default range.
    HopRange parse_hops() {
        HopRange range;
        if (at(Kind::IntLit)) {
            range.min = hop_count();
            if (!at(Kind::DotDot)) {
                range.max = range.min;
                range.max_written = true;
                return range;
            }
            ++pos_;
            if (at(Kind::IntLit)) {
                range.max = hop_count();
                range.max_written = true;
            }
            return range;
        }
        if (at(Kind::DotDot)) {
            ++pos_;
            if (!at(Kind::IntLit)) {
                ++pos_;
                throw PatternSyntaxError(
                    "Expected max hop count after '*..'. Example: *..3 means up to 3 hops");
            }
            range.max = hop_count();
            range.max_written = true;
        }
        return range;
    }

    PropertyMatchers parse_properties() {
        expect(Kind::LBrace);
        PropertyMatchers map;
        // Where each key went in `map`; the keys point into tokens_.
        HashMap<std::string_view, size_t> place;
        while (pos_ < tokens_.size()) {
            if (at(Kind::RBrace)) {
                ++pos_;
                return map;
            }
            // Anything other than a key or '}' ends the loop and reaches the throw below; so does
            // running out of tokens before '}'.
            if (!at(Kind::Identifier)) break;
            const std::string& key = tokens_[pos_++].text;
            expect(Kind::Colon);
            if (pos_ >= tokens_.size()) {
                ++pos_;
                throw PatternSyntaxError("Expected value, got end of input");
            }
            PropertyMatcher matcher = property_value(tokens_[pos_++]);
            const auto [it, added] = place.emplace(key, map.size());
            if (added) {
                map.emplace_back(key, std::move(matcher));
            } else {
                map[it->second].second = std::move(matcher);
            }
            // Commas are optional: "{a:1 b:2}" and "{a:1,}" both parse.
            if (at(Kind::Comma)) ++pos_;
        }
        throw PatternSyntaxError(
            "Expected property key or '}' to close properties block. Example: {name: 'Alice'}");
    }

    // Literals become fixed equality tests of the matching Value kind. A parameter keeps only its
    // name (without '$'), to be resolved later.
    static PropertyMatcher property_value(const PatternToken& token) {
        switch (token.kind) {
            case Kind::StringLit:
                return PropertyMatcher::equals(Value::string(token.text));
            case Kind::IntLit:
                return PropertyMatcher::equals(Value::int64(token.integer));
            case Kind::FloatLit:
                return PropertyMatcher::equals(Value::float64(token.number));
            case Kind::BoolLit:
                return PropertyMatcher::equals(Value::boolean(token.boolean));
            case Kind::Parameter:
                return PropertyMatcher::equals_param(token.text);
            default:
                throw PatternSyntaxError("Expected value, got " + pattern_token_debug_text(token));
        }
    }

    std::vector<PatternToken> tokens_;
    size_t pos_ = 0;
};

}  // namespace

Pattern parse_pattern(std::string_view text) {
    return PatternParser(tokenize_pattern(text)).parse();
}

}  // namespace tw
