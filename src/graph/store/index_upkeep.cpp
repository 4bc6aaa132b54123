// Keeping property and composite indexes current while single nodes change.
#include <algorithm>

#include "graph/store/composite_values.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

// Takes every occurrence of `n` out of the list under `value`; an entry left
// without nodes goes away.
void unfile(PropertyIndex& index, const Value& value, NodeIndex n) {
    // A missing value is a no-op. Every copy of `n` is removed, including repeats.
    auto entry = index.find(value);
    if (entry == index.end()) return;
    std::erase(entry->second, n);
    if (entry->second.empty()) index.erase(entry);
}

// True when the composite index belongs to `node_type` and lists `property` among its properties.
bool names_property(const CompositeIndexKey& key, NameId node_type, NameId property) {
    return key.node_type == node_type && std::find(key.properties.begin(), key.properties.end(),
                                                   property) != key.properties.end();
}

}  // namespace

// Turns the saved names back into ids, interning any name not yet known. It then builds each index
// again from the current nodes, replacing whatever index the same key held.
void DirGraph::rebuild_indexes_from_keys() {
    for (const auto& [type, property] : property_index_keys_) {
        create_index(intern(type), intern(property));
    }
    std::vector<NameId> names;
    for (const auto& [type, properties] : composite_index_keys_) {
        names.clear();
        for (const auto& property : properties) names.push_back(intern(property));
        create_composite_index(intern(type), names);
    }
}

// Turns each index key into text so it can be saved and later passed to rebuild_indexes_from_keys.
// The order follows the map's iteration.
DirGraph::SavedPropertyIndexes DirGraph::property_index_keys() const {
    SavedPropertyIndexes keys;
    keys.reserve(property_indices_.size());
    for (const auto& entry : property_indices_) {
        keys.emplace_back(name(entry.first.node_type), name(entry.first.property));
    }
    return keys;
}

DirGraph::SavedCompositeIndexes DirGraph::composite_index_keys() const {
    SavedCompositeIndexes keys;
    keys.reserve(composite_indices_.size());
    for (const auto& entry : composite_indices_) {
        std::vector<std::string> properties;
        properties.reserve(entry.first.properties.size());
        for (NameId property : entry.first.properties) properties.push_back(name(property));
        keys.emplace_back(name(entry.first.node_type), std::move(properties));
    }
    return keys;
}

// The keys are gathered before any rebuild so the maps are not written to while they are being
// walked. Each index of the type is replaced by a fresh one built from its live nodes.
void DirGraph::rebuild_indexes_of_type(NameId node_type) {
    std::vector<NameId> properties;
    for (const auto& entry : property_indices_) {
        if (entry.first.node_type == node_type) properties.push_back(entry.first.property);
    }
    for (NameId property : properties) create_index(node_type, property);
    std::vector<std::vector<NameId>> composites;
    for (const auto& entry : composite_indices_) {
        if (entry.first.node_type == node_type) composites.push_back(entry.first.properties);
    }
    for (const auto& names : composites) create_composite_index(node_type, names);
}

// A dead node is not filed. A node that lacks the property, or for a composite index lacks any of
// the required values, is left out of that index.
void DirGraph::index_new_node(NameId node_type, NodeIndex n) {
    if (!is_live(n)) return;
    for (auto& [key, index] : property_indices_) {
        if (key.node_type != node_type) continue;
        if (const Value* v = node_property(n, key.property)) index[*v].push_back(n);
    }
    std::vector<Value> values;
    for (auto& [key, index] : composite_indices_) {
        if (key.node_type != node_type) continue;
        if (composite_values(*this, n, key.properties, values)) index[values].push_back(n);
    }
}

// `old_value` is null when the property was not set before, so there is nothing to take out.
void DirGraph::update_indexes_for_property_change(NameId node_type, NodeIndex n, NameId property,
                                                  const Value* old_value, const Value& new_value) {
    auto found = property_indices_.find(PropertyIndexKey{node_type, property});
    if (found != property_indices_.end()) {
        PropertyIndex& index = found->second;
        if (old_value) unfile(index, *old_value, n);
        // Also when the value did not change: the node then moves to the end.
        index[new_value].push_back(n);
    }
    update_composite_indexes_for_node(node_type, n, property);
}

// Only the list under `old_value` loses the node. The node's composite entries are then rebuilt
// from the values it still has.
void DirGraph::remove_property_from_indexes(NameId node_type, NodeIndex n, NameId property,
                                            const Value& old_value) {
    auto found = property_indices_.find(PropertyIndexKey{node_type, property});
    if (found != property_indices_.end()) unfile(found->second, old_value, n);
    update_composite_indexes_for_node(node_type, n, property);
}

// Each matching composite index is walked in full, so the cost grows with its number of
// combinations and not with the number of nodes that changed.
void DirGraph::update_composite_indexes_for_node(NameId node_type, NodeIndex n, NameId property) {
    if (composite_indices_.empty() || !is_live(n)) return;
    std::vector<Value> values;
    for (auto& [key, index] : composite_indices_) {
        if (!names_property(key, node_type, property)) continue;
        // The old combination is unknown here, so the node leaves every list.
        for (auto& [combination, nodes] : index) std::erase(nodes, n);
        // Empty lists are dropped so that lookups miss and stats count only combinations that
        // still hold nodes.
        boost::unordered::erase_if(index, [](const auto& entry) { return entry.second.empty(); });
        // The node is filed again only when it still has every property of the key.
        if (composite_values(*this, n, key.properties, values)) index[values].push_back(n);
    }
}

}  // namespace tw
