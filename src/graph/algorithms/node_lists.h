// Many lists of node indices (paths, components) stored back to back, so a
// result of millions of short lists makes two allocations, not millions.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "graph/store/ids.h"

namespace tw {

class NodeLists {
  public:
    NodeLists() = default;
    // `ends[i]` is one past the last node of list i in `nodes`.
    NodeLists(std::vector<NodeIndex> nodes, std::vector<size_t> ends)
        : nodes_(std::move(nodes)), ends_(std::move(ends)) {}

    size_t size() const noexcept { return ends_.size(); }
    std::span<const NodeIndex> operator[](size_t i) const noexcept {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {nodes_.data() + begin, ends_[i] - begin};
    }

    void add(std::span<const NodeIndex> list) {
        nodes_.insert(nodes_.end(), list.begin(), list.end());
        close();
    }
    // Appends to the list being built; close() ends it.
    void push(NodeIndex n) { nodes_.push_back(n); }
    void close() { ends_.push_back(nodes_.size()); }
    void reserve_nodes(size_t n) { nodes_.reserve(n); }

  private:
    std::vector<NodeIndex> nodes_;
    std::vector<size_t> ends_;
};

}  // namespace tw
