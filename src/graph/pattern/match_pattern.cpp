#include "graph/pattern/match_pattern.h"

#include <string>

#include "datatypes/ascii_case.h"
#include "datatypes/errors.h"
#include "graph/pattern/pattern_parser.h"
#include "graph/pattern/pattern_variables.h"

namespace tw {
namespace {

bool is_null_word(const std::string& name) {
    return equals_ignore_ascii_case(name, "null");
}

// Cypher's MATCH reads null as the null value, never as a name.
std::string null_name_fault(const std::string& written) {
    return "Unexpected " + written +
           " in pattern: null is the missing value and names no node, relationship, type or "
           "property";
}

// The refusal of one node or edge that names null, or whose map names null
// or holds a parameter: no call of match_pattern passes parameters, so it
// would match nothing.
std::optional<std::string> element_fault(const std::optional<std::string>& variable,
                                         const std::optional<std::string>& type,
                                         const std::optional<PropertyMatchers>& map) {
    for (const std::optional<std::string>* name : {&variable, &type}) {
        if (*name && is_null_word(**name)) return null_name_fault(**name);
    }
    if (!map) return std::nullopt;
    for (const auto& [key, matcher] : *map) {
        if (is_null_word(key)) return null_name_fault(key);
        if (matcher.kind == PropertyMatcher::Kind::EqualsParam) {
            return "match_pattern takes no parameters, but the pattern names $" + matcher.param +
                   ": write the value in its place, as in (n {id: 5})";
        }
    }
    return std::nullopt;
}

// The first refusal of a pattern that would read as something other than
// what it says.
std::optional<std::string> unreadable_fault(const Pattern& pattern) {
    for (const PatternElement& element : pattern.elements) {
        std::optional<std::string> fault;
        if (const auto* node = std::get_if<NodePattern>(&element)) {
            fault = element_fault(node->variable, node->node_type, node->properties);
        } else {
            const auto& edge = std::get<EdgePattern>(element);
            fault = element_fault(edge.variable, edge.connection_type, edge.properties);
        }
        if (fault) return fault;
    }
    return std::nullopt;
}

}  // namespace

void match_pattern(const DirGraph& graph, std::string_view text, std::optional<size_t> max_matches,
                   const PatternMatchSink& sink) {
    Pattern pattern;
    try {
        pattern = parse_pattern(text);
    } catch (const PatternSyntaxError& e) {
        throw value_error(std::string("Pattern syntax error: ") + e.what());
    }
    auto fault = unreadable_fault(pattern);
    if (!fault) fault = pattern_reuse_fault({&pattern, 1});
    if (fault) throw value_error("Pattern syntax error: " + *fault);
    PatternMatchOptions options;
    options.max_matches = max_matches;
    try {
        PatternMatcher(graph, pattern, options).run(sink);
    } catch (const PatternShapeError& e) {
        throw runtime_error(std::string("Pattern execution error: ") + e.what());
    }
}

}  // namespace tw
