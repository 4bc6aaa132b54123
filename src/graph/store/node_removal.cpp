#include "graph/store/node_removal.h"

#include <algorithm>
#include <vector>

namespace tw {
namespace {

class SlotBitmap {
  public:
    explicit SlotBitmap(size_t slots) : words_(slots / 64 + 1, 0) {}
    void set(NodeIndex n) { words_[n / 64] |= uint64_t(1) << (n % 64); }
    bool test(NodeIndex n) const {
        return n / 64 < words_.size() && (words_[n / 64] >> (n % 64) & 1);
    }

  private:
    std::vector<uint64_t> words_;
};

template <class Index>
void unfile_all(Index& index, const SlotBitmap& removed) {
    for (auto& entry : index) {
        std::erase_if(entry.second, [&](NodeIndex n) { return removed.test(n); });
    }
    boost::unordered::erase_if(index, [](const auto& entry) { return entry.second.empty(); });
}

}  // namespace

uint64_t remove_nodes(DirGraph& graph, std::span<const NodeIndex> nodes) {
    graph.renew_rows_stamp();
    SlotBitmap removed(graph.node_slot_count());
    std::vector<NameId> types;
    uint64_t count = 0;
    for (NodeIndex n : nodes) {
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
        removed.set(n);
        ++count;
    }
    for (NameId type : types) {
        auto list = graph.type_indices_.find(type);
        if (list != graph.type_indices_.end()) {
            std::erase_if(list->second, [&](NodeIndex n) { return removed.test(n); });
        }
        for (auto& [key, index] : graph.property_indices_) {
            if (key.node_type == type) unfile_all(index, removed);
        }
        for (auto& [key, index] : graph.composite_indices_) {
            if (key.node_type == type) unfile_all(index, removed);
        }
    }
    graph.renew_rows_stamp();
    return count;
}

}  // namespace tw
