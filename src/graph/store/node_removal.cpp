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

// An id index must go on holding every node of its type. When no two nodes
// share an id, the node's own entry leaves; otherwise the entry may name
// the node and hide another with the same id, which no entry would name
// after it: the index is dropped, to be built again on the next lookup. So
// is one that cannot find the node's id (NaN).
void unfile_id(DirGraph& graph, NameId type, NodeIndex n) {
    IdIndex* index = graph.built_id_index(type);
    if (!index) return;
    auto entry = index->find(graph.node_id(n));
    if (graph.distinct_id_index(type) && entry != index->end() && entry->second == n) {
        index->erase(entry);
    } else {
        graph.drop_id_index(type);
    }
}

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
        unfile_id(graph, type, n);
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
