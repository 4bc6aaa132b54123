// Dropping, testing, reading and probing property and composite indexes.
#include <algorithm>

#include "graph/store/dir_graph.h"

namespace tw {
namespace {

// Serves property and composite indexes alike: unique_values is the number of distinct keys,
// total_entries the sum of their node lists, and the average is their quotient. For an empty index
// the division is skipped, so the average keeps the value IndexStats starts with instead of
// dividing by zero. For example, lists of 3 and 1 nodes give 2 unique values, 4 entries and an
// average of 2.0.
template <class Index>
DirGraph::IndexStats stats_of(const Index& index) {
    DirGraph::IndexStats stats;
    stats.unique_values = index.size();
    for (const auto& entry : index) stats.total_entries += entry.second.size();
    if (stats.unique_values > 0) {
        stats.avg_entries_per_value =
            static_cast<double>(stats.total_entries) / static_cast<double>(stats.unique_values);
    }
    return stats;
}

}  // namespace

// True only when an index for this exact (type, property) pair existed and was removed.
bool DirGraph::drop_index(NameId node_type, NameId property) {
    return property_indices_.erase(PropertyIndexKey{node_type, property}) > 0;
}

bool DirGraph::has_index(NameId node_type, NameId property) const {
    return property_indices_.contains(PropertyIndexKey{node_type, property});
}

// Reports nothing when the pair has no index, rather than zeroed stats.
std::optional<DirGraph::IndexStats> DirGraph::get_index_stats(NameId node_type,
                                                              NameId property) const {
    auto found = property_indices_.find(PropertyIndexKey{node_type, property});
    if (found == property_indices_.end()) return std::nullopt;
    return stats_of(found->second);
}

// Returns nullptr both when the pair has no index and when no node holds `value`. The pointer
// refers to the list stored in the index, so a later change to that index may invalidate it.
const std::vector<NodeIndex>* DirGraph::lookup_by_index(NameId node_type, NameId property,
                                                        const Value& value) const {
    auto found = property_indices_.find(PropertyIndexKey{node_type, property});
    if (found == property_indices_.end()) return nullptr;
    auto entry = found->second.find(value);
    return entry == found->second.end() ? nullptr : &entry->second;
}

bool DirGraph::drop_composite_index(NameId node_type, const std::vector<NameId>& properties) {
    return composite_indices_.erase(CompositeIndexKey{node_type, properties}) > 0;
}

bool DirGraph::has_composite_index(NameId node_type, const std::vector<NameId>& properties) const {
    return composite_indices_.contains(CompositeIndexKey{node_type, properties});
}

std::optional<DirGraph::IndexStats> DirGraph::get_composite_index_stats(
    NameId node_type, const std::vector<NameId>& properties) const {
    auto found = composite_indices_.find(CompositeIndexKey{node_type, properties});
    if (found == composite_indices_.end()) return std::nullopt;
    return stats_of(found->second);
}

// The key is built from `properties` exactly as passed, and `values` must line up with it position
// by position.
const std::vector<NodeIndex>* DirGraph::lookup_by_composite_index(
    NameId node_type, const std::vector<NameId>& properties,
    const std::vector<Value>& values) const {
    auto found = composite_indices_.find(CompositeIndexKey{node_type, properties});
    if (found == composite_indices_.end()) return nullptr;
    auto entry = found->second.find(values);
    return entry == found->second.end() ? nullptr : &entry->second;
}

// Compares property sets without regard to order. It returns the first composite index of the
// type, in map iteration order, whose properties equal the sorted `names` (flag true) or form a
// subset of them (flag false). For names {c, a, b}, an index on (b, a) is a subset match and one
// on (a, c, b) is exact. A subset met earlier in the walk wins over an exact match met later.
std::optional<DirGraph::CoveringIndex> DirGraph::find_covering_composite_index(
    NameId node_type, const std::vector<NameId>& names) const {
    std::vector<NameId> wanted = names;
    std::sort(wanted.begin(), wanted.end());
    std::vector<NameId> have;
    for (const auto& entry : composite_indices_) {
        const CompositeIndexKey& key = entry.first;
        if (key.node_type != node_type) continue;
        have = key.properties;
        std::sort(have.begin(), have.end());
        if (have == wanted) return CoveringIndex{&key, true};
        const bool covered = std::all_of(have.begin(), have.end(), [&](NameId p) {
            return std::binary_search(wanted.begin(), wanted.end(), p);
        });
        if (covered) return CoveringIndex{&key, false};
    }
    return std::nullopt;
}

// Walks both index maps in full; it does not look up a key.
bool DirGraph::type_has_indexes(NameId node_type) const {
    for (const auto& entry : property_indices_) {
        if (entry.first.node_type == node_type) return true;
    }
    for (const auto& entry : composite_indices_) {
        if (entry.first.node_type == node_type) return true;
    }
    return false;
}

}  // namespace tw
