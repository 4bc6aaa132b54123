/*
 * Resolves a relationship's property map once into pairs of name and value, marking the whole set
 * impossible when a key has no name in the store or a parameter is missing.
 */
#include "graph/pattern/edge_property_tests.h"

namespace tw {

std::optional<Value> property_matcher_value(const PropertyMatcher& matcher,
                                            const TextMap<Value>* params) {
    // A literal is returned even when params is null.
    if (matcher.kind == PropertyMatcher::Kind::Equals) return matcher.value;
    if (!params) return std::nullopt;
    const auto found = params->find(matcher.param);
    if (found == params->end()) return std::nullopt;
    return found->second;
}

EdgePropertyTests::EdgePropertyTests(const DirGraph& graph, const PropertyMatchers& matchers,
                                     const TextMap<Value>* params) {
    for (const auto& [key, matcher] : matchers) {
        std::optional<Value> value = property_matcher_value(matcher, params);
        const std::optional<NameId> name = graph.find_name(key);
        // The unresolved entry is left out, but the loop continues, so tests_ keeps the pairs that
        // did resolve.
        if (!value || !name) {
            impossible_ = true;
            continue;
        }
        tests_.emplace_back(*name, std::move(*value));
    }
}

}  // namespace tw
