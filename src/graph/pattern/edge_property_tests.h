// The property map of a relationship in a pattern, resolved once against
// the store and the parameters of a run: each edge a step walks must carry
// every property with the value the map asks for. The pattern matcher and
// the shortest path search both test their edges with it, so a map
// restricts every hop alike.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/pattern/pattern.h"
#include "graph/store/dir_graph.h"

namespace tw {

// The value a property test asks for: a literal, or a parameter of
// `params`; nothing for a parameter the run lacks.
std::optional<Value> property_matcher_value(const PropertyMatcher& matcher,
                                            const TextMap<Value>* params);

class EdgePropertyTests {
  public:
    EdgePropertyTests() = default;
    EdgePropertyTests(const DirGraph& graph, const PropertyMatchers& matchers,
                      const TextMap<Value>* params);

    // A key no edge of the store has, or a parameter the run lacks: no edge
    // passes, and a step need walk none.
    bool impossible() const noexcept { return impossible_; }
    bool empty() const noexcept { return tests_.empty(); }

    // Values are compared strictly by kind, as the node tests compare.
    bool passes(const DirGraph& graph, EdgeIndex e) const {
        for (const auto& [name, expected] : tests_) {
            const Value* value = graph.edge_property(e, name);
            if (!value || !value->eq(expected)) return false;
        }
        return true;
    }

  private:
    std::vector<std::pair<NameId, Value>> tests_;
    bool impossible_ = false;
};

}  // namespace tw
