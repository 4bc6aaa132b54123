// Pattern matching over the whole store.
#include "graph/pattern/match_pattern.h"
#include "python/args.h"
#include "python/convert/pattern_matches.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Parses a pattern string and an optional match cap, runs match_pattern over the whole store, and
// collects each match into a PatternMatchList bound to the same graph, which then becomes the
// returned Python list. The method is published through a single-row kRows table as
// kPatternMethods.
PyObject* m_match_pattern(GraphObject* self, PyObject* const* args) {
    const std::string pattern = arg_str(args[0], "pattern");
    const std::optional<uint64_t> max_matches = arg_opt_count(args[1], "max_matches");
    const DirGraph& graph = *self->record.inner;
    // The list is built over the graph so each added match can be converted against it.
    PatternMatchList matches(graph);
    match_pattern(graph, pattern, max_matches, [&](const PatternMatch& match) {
        matches.add(match);
        // The callback always asks to continue; stopping early is left to max_matches inside
        // match_pattern.
        return true;
    });
    // release hands ownership of the built list to the caller.
    return matches.release();
}

const MethodRow kRows[] = {
    {"match_pattern", "(pattern, max_matches=None)", Borrow::Shared, m_match_pattern,
     "Find every place where a path pattern fits the graph.\n\n"
     "pattern: text such as \"(a:Person {name: 'Ann'})-[r:KNOWS*1..2]->(b)\".\n"
     "max_matches: stop after this many matches (None: all).\n"
     "Returns a list with one dict per match, variable name to its binding:\n"
     "a node (type, title, id, properties), an edge (connection_type,\n"
     "source_idx, target_idx, properties) or a path (source_idx, target_idx,\n"
     "hops, path). The current selection is ignored."},
};

}  // namespace

// kPatternMethods exposes the one-row table; match_pattern is registered with Borrow::Shared.
const MethodFamily kPatternMethods{kRows};

}  // namespace tw::py
