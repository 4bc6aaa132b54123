#include "graph/pattern/match_pattern.h"

#include "datatypes/errors.h"
#include "graph/pattern/pattern_parser.h"
#include "graph/pattern/pattern_variables.h"

namespace tw {

void match_pattern(const DirGraph& graph, std::string_view text, std::optional<size_t> max_matches,
                   const PatternMatchSink& sink) {
    Pattern pattern;
    try {
        pattern = parse_pattern(text);
    } catch (const PatternSyntaxError& e) {
        throw value_error(std::string("Pattern syntax error: ") + e.what());
    }
    if (auto fault = pattern_reuse_fault({&pattern, 1})) {
        throw value_error("Pattern syntax error: " + *fault);
    }
    PatternMatchOptions options;
    options.max_matches = max_matches;
    try {
        PatternMatcher(graph, pattern, options).run(sink);
    } catch (const PatternShapeError& e) {
        throw runtime_error(std::string("Pattern execution error: ") + e.what());
    }
}

}  // namespace tw
