/*
 * Takes the indexes on one property of a node type out of the store when a batch will write that
 * property enough to make rebuilding them cheaper, and records their keys so that `rebuild` can
 * create them again from the nodes as they then are. `detach` goes before the batch's writes and
 * `rebuild` after them; both lists are emptied once rebuilt.
 */
#include "graph/load/deferred_indexes.h"

#include <algorithm>

namespace tw {
namespace {

// Example: a type of 1600 nodes with 100 writes gives 100 * 16 >= 1600, so the writes count as
// many.
constexpr uint64_t kRebuildShare = 16;  // from 1/16 of the type's nodes
// Composites are rebuilt after this many writes even when the writes are few next to the type's
// size.
constexpr uint64_t kCompositeRebuildEntries = 8;

}  // namespace

void DeferredIndexes::detach(DirGraph& graph, NameId type, NameId property, uint64_t entries) {
    const PropertyIndexKey key{type, property};
    const bool has_property_index = graph.has_index(type, property);
    std::vector<CompositeIndexKey> composites;
    for (const auto& [composite, index] : graph.composite_indexes()) {
        const auto& names = composite.properties;
        if (composite.node_type == type &&
            std::find(names.begin(), names.end(), property) != names.end()) {
            composites.push_back(composite);
        }
    }
    if (!has_property_index && composites.empty()) return;

    const uint64_t type_size = graph.type_node_count(type);
    const bool many = entries * kRebuildShare >= type_size;
    // Example: 5 writes into 1000 nodes with a composite returns here; 10 writes go on and drop
    // the property index too.
    if (!many && (composites.empty() || entries < kCompositeRebuildEntries)) return;

    if (has_property_index) {
        graph.drop_index(type, property);
        property_keys_.push_back(key);
    }
    for (auto& composite : composites) {
        graph.drop_composite_index(type, composite.properties);
        composite_keys_.push_back(std::move(composite));
    }
}

void DeferredIndexes::rebuild(DirGraph& graph) {
    for (const auto& key : property_keys_) graph.create_index(key.node_type, key.property);
    for (const auto& key : composite_keys_) {
        graph.create_composite_index(key.node_type, key.properties);
    }
    property_keys_.clear();
    composite_keys_.clear();
}

}  // namespace tw
