// The type lists' removals carried out when a list is next read.
#include <algorithm>

#include "graph/store/dir_graph.h"

namespace tw {
namespace {

// Drops from `list`, for each node named k times in `removed`, its first k
// entries; the rest keep their order.
void drop_removed(std::vector<NodeIndex>& list, const std::vector<NodeIndex>& removed) {
    const NodeIndex highest = *std::max_element(removed.begin(), removed.end());
    // One bit per slot up to the highest removed one turns most entries away
    // without a probe of the counts.
    std::vector<uint64_t> marked(size_t(highest) / 64 + 1, 0);
    HashMap<NodeIndex, uint32_t> times;
    times.reserve(removed.size());
    for (NodeIndex n : removed) {
        marked[n / 64] |= uint64_t(1) << (n % 64);
        ++times[n];
    }
    size_t kept = 0;
    for (NodeIndex n : list) {
        if (n <= highest && (marked[n / 64] >> (n % 64) & 1)) {
            auto found = times.find(n);
            if (found != times.end() && found->second > 0) {
                --found->second;
                continue;
            }
        }
        list[kept++] = n;
    }
    list.resize(kept);
}

}  // namespace

const std::vector<NodeIndex>* DirGraph::type_list(NameId type) const {
    auto list = type_indices_.find(type);
    auto removals = list_removals_.find(type);
    if (removals != list_removals_.end()) {
        if (list != type_indices_.end()) drop_removed(list->second, removals->second);
        list_removals_.erase(removals);
    }
    return list == type_indices_.end() ? nullptr : &list->second;
}

size_t DirGraph::type_node_count(NameId type) const {
    auto list = type_indices_.find(type);
    if (list == type_indices_.end()) return 0;
    auto removals = list_removals_.find(type);
    return list->second.size() - (removals == list_removals_.end() ? 0 : removals->second.size());
}

const DirGraph::TypeLists& DirGraph::type_lists() const {
    for (const auto& [type, removed] : list_removals_) {
        auto list = type_indices_.find(type);
        if (list != type_indices_.end()) drop_removed(list->second, removed);
    }
    list_removals_.clear();
    return type_indices_;
}

}  // namespace tw
