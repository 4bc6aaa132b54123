// The engine side of KnowledgeGraph.match_pattern: a pattern text answered
// against the whole store.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "graph/pattern/pattern_matcher.h"

namespace tw {

// Parses and runs `text` without parameters or bound nodes, handing each
// match to `sink` together with the matcher's variable names. Throws the
// value error "Pattern syntax error: {}" for text that does not parse or
// reuses a name other than a node's (see pattern_variables.h), and
// the runtime error "Pattern execution error: {}" when the pattern cannot
// run.
void match_pattern(const DirGraph& graph, std::string_view text, std::optional<size_t> max_matches,
                   const PatternMatchSink& sink);

}  // namespace tw
