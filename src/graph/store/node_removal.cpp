#include "graph/store/node_removal.h"

#include <algorithm>
#include <vector>

#include "datatypes/cancellation.h"

namespace tw {
namespace {

// The nodes one call removes, asked about once per entry of the indexes it
// cleans: a bit per slot when they are many, else a sorted list, so that
// removing a few nodes costs nothing in proportion to the store's slots.
class RemovedNodes {
  public:
    RemovedNodes(size_t slots, size_t expected) : bitmap_(expected * 64 >= slots) {
        if (bitmap_) words_.assign(slots / 64 + 1, 0);
    }
    void add(NodeIndex n) {
        if (bitmap_) {
            words_[n / 64] |= uint64_t(1) << (n % 64);
        } else {
            sorted_.push_back(n);
        }
    }
    // After the last add.
    void seal() { std::sort(sorted_.begin(), sorted_.end()); }
    bool test(NodeIndex n) const {
        if (bitmap_) return n / 64 < words_.size() && (words_[n / 64] >> (n % 64) & 1);
        return std::binary_search(sorted_.begin(), sorted_.end(), n);
    }

  private:
    bool bitmap_;
    std::vector<uint64_t> words_;
    std::vector<NodeIndex> sorted_;
};

template <class Index>
void unfile_all(Index& index, const RemovedNodes& removed) {
    for (auto& entry : index) {
        std::erase_if(entry.second, [&](NodeIndex n) { return removed.test(n); });
    }
    boost::unordered::erase_if(index, [](const auto& entry) { return entry.second.empty(); });
}

}  // namespace

uint64_t remove_nodes(DirGraph& graph, std::span<const NodeIndex> nodes) {
    graph.renew_rows_stamp();
    RemovedNodes removed(graph.node_slot_count(), nodes.size());
    std::vector<NameId> types;
    uint64_t count = 0;
    bool stopped = false;
    for (NodeIndex n : nodes) {
        // A stop leaves the loop between two nodes; the indexes are cleaned
        // of the ones removed before the stop goes on.
        if (cancellation_due()) {
            stopped = true;
            break;
        }
        if (!graph.is_live(n)) continue;
        const NameId type = graph.node_type(n);
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        auto id_index = graph.id_indices_.find(type);
        if (id_index != graph.id_indices_.end()) {
            auto entry = id_index->second.find(graph.node_id(n));
            if (entry != id_index->second.end() && entry->second == n) {
                id_index->second.erase(entry);
            }
        }
        graph.remove_node(n);
        // Its type's list drops it when next read.
        graph.defer_list_removal(type, n);
        removed.add(n);
        ++count;
    }
    removed.seal();
    for (NameId type : types) {
        for (auto& [key, index] : graph.property_indices_) {
            if (key.node_type == type) unfile_all(index, removed);
        }
        for (auto& [key, index] : graph.composite_indices_) {
            if (key.node_type == type) unfile_all(index, removed);
        }
    }
    graph.renew_rows_stamp();
    if (stopped) throw Cancelled{};
    return count;
}

}  // namespace tw
