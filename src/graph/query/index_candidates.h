// What the property and composite indexes of a node type can say about
// equality conditions: the nodes that may pass them.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {

// The union of some index lists: every node of the type whose values are
// loosely equal (values_equal) to the conditions' values is listed, and
// perhaps others, so the caller still tests the conditions on them.
struct IndexCandidates {
    std::vector<const std::vector<NodeIndex>*> lists;
    size_t total = 0;
};

struct EqualityTest {
    NameId property;
    const Value* value;
};

// Asks a composite index covering some of the equalities (at least two of
// them) first, then the property index of each equality in turn. nullopt
// when no index of the type can answer.
std::optional<IndexCandidates> index_candidates(const DirGraph& graph, NameId node_type,
                                                const std::vector<EqualityTest>& equalities);

// Every value strictly equal to one of which an index key must be for a node
// to be loosely equal to `x`; nullopt when they are too many to list (an
// integral double of magnitude 2^53 or more equals many Int64 values).
std::optional<std::vector<Value>> loosely_equal_keys(const Value& x);

}  // namespace tw
