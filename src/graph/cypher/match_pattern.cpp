/*
 * Matches a textual pattern against a graph and streams each match to a sink, optionally capped.
 * It also renders a node title as plain text.
 */
#include "graph/cypher/match_pattern.h"

#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "graph/cypher/pattern_parser.h"

namespace tw {

// Parse errors become value errors and matcher shape errors become runtime errors, each prefixed
// with its phase. Any other exception passes through unchanged.
void match_pattern(const DirGraph& graph, std::string_view text,
                   std::optional<size_t> max_matches, const PatternMatchSink& sink) {
    Pattern pattern;
    try {
        pattern = parse_pattern(text);
    } catch (const PatternSyntaxError& e) {
        throw value_error(std::string("Pattern syntax error: ") + e.what());
    }
    PatternMatchOptions options;
    options.max_matches = max_matches;
    try {
        PatternMatcher(graph, pattern, options).run(sink);
    } catch (const PatternShapeError& e) {
        throw runtime_error(std::string("Pattern execution error: ") + e.what());
    }
}

// Numbers and strings print bare, with floats in their shortest form. Every other kind falls back
// to debug text.
std::string match_title_text(const Value& title) {
    switch (title.kind()) {
        case ValueKind::UniqueId:
            return std::to_string(title.as_unique_id());
        case ValueKind::Int64:
            return std::to_string(title.as_int64());
        case ValueKind::Float64:
            return format_float_shortest(title.as_float64(), false);
        case ValueKind::String:
            return std::string(title.as_string());
        default:
            return debug_text(title);
    }
}

}  // namespace tw
