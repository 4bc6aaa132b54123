// Community detection over the whole store, every edge taken as undirected:
// one level of Louvain local moving and label propagation.
//
// Both number their communities 0, 1, 2, ... in order of first appearance
// along ascending node index, so the lowest-index node is always in
// community 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {

struct CommunityAssignment {
    uint32_t community;
    NodeIndex node;
};

struct CommunityResult {
    std::vector<CommunityAssignment> assignments;  // one per node, ascending node index
    uint32_t num_communities = 0;
    double modularity = 0.0;
};

// The weight of an occupied edge: its `weight_property` as a number (UniqueId
// and Int64 converted, Float64 as it is, NaN and negatives included), or 1.0
// without a property name, without the property or for a non-numeric value.
double edge_weight(const DirGraph& graph, EdgeIndex e,
                   const std::optional<std::string>& weight_property);

// Local moving with the standard modularity gain at `resolution`, nodes
// visited in index order, a move only on a strictly positive gain (ties to
// the neighbouring community met first), at most 100 passes. No aggregation
// into community nodes follows.
CommunityResult compute_louvain_communities(const DirGraph& graph,
                                            const std::optional<std::string>& weight_property,
                                            double resolution);

// Each node in index order takes the label most frequent among its
// neighbours (ties to the label met first), at once; stops after a pass
// without a change or after `max_iterations` passes.
CommunityResult compute_label_propagation(const DirGraph& graph, uint64_t max_iterations);

}  // namespace tw
