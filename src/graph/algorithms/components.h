// Weakly and strongly connected components of the whole store.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {

// Components stored back to back; every live node stands in exactly one.
class ComponentList {
  public:
    size_t size() const noexcept { return ends_.size(); }
    std::span<const NodeIndex> operator[](size_t i) const noexcept {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {nodes_.data() + begin, ends_[i] - begin};
    }

  private:
    friend ComponentList weakly_connected_components(const DirGraph& graph);
    friend ComponentList strongly_connected_components(const DirGraph& graph);
    std::vector<NodeIndex> nodes_;
    std::vector<size_t> ends_;
};

// Edge directions ignored. Largest component first, equal sizes in the
// order of their lowest node index; each component in ascending index order.
ComponentList weakly_connected_components(const DirGraph& graph);

// Edge directions respected. Every component comes before each component
// with an edge into it (sinks first); with no edges, one component per node
// from the highest index down. Each component starts with the node its
// search started from, followed by the others in the order it reached them.
ComponentList strongly_connected_components(const DirGraph& graph);

}  // namespace tw
