// Combining the current levels of two selections as sets of node indices.
#pragma once

#include "graph/query/selection.h"

namespace tw {

enum class SetOperation : uint8_t { Union, Intersection, Difference, SymmetricDifference };

// Replaces the groups of the current level of `selection` by one group
// without a parent: the nodes of that level combined with the nodes of the
// current level of `other` (parents ignored, each node once). The nodes of
// `selection` come first, in their first-occurrence order, then those of
// `other`. Node indices are compared as numbers; no store is consulted.
void combine_selections(CurrentSelection& selection, const CurrentSelection& other,
                        SetOperation operation);

}  // namespace tw
