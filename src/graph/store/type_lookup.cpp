/*
 * Resolves one node type's ids and titles to node slots by walking the rows of the type's node
 * table, skipping freed rows. build fills hash maps once for many lookups, while scan_for_ids
 * answers a few ids straight from the rows. Both prefer an exact id over its other integer form
 * and, among equal keys, keep the node in the highest slot. The id-kind flags set while filling
 * let find_or_add_id skip the cross-kind probe when no key of the other kind exists.
 */
#include "graph/store/type_lookup.h"

#include <algorithm>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/id_key.h"
#include "graph/store/id_scan.h"

namespace tw {
namespace {

// Files `n` under `key` unless a node in a higher slot is already there.
void file_highest(ValueMap<NodeIndex>& map, const Value& key, NodeIndex n) {
    // try_emplace leaves an existing entry alone, so the slot is compared afterwards: rows holding
    // nodes 7 then 3 under one key keep 7.
    auto [entry, inserted] = map.try_emplace(key, n);
    if (!inserted && entry->second < n) entry->second = n;
}

std::optional<NodeIndex> probe(const ValueMap<NodeIndex>& map, const Value& key) {
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

TypeLookup TypeLookup::build(const DirGraph& graph, std::string_view node_type) {
    return build(graph, node_type, true);
}

TypeLookup TypeLookup::build_ids(const DirGraph& graph, std::string_view node_type) {
    return build(graph, node_type, false);
}

TypeLookup TypeLookup::build(const DirGraph& graph, std::string_view node_type, bool titles) {
    if (node_type.empty()) throw value_error("Node type cannot be empty");
    TypeLookup lookup;
    lookup.node_type = std::string(node_type);
    const auto type = graph.find_name(node_type);
    // An unknown type name or a type with no table gives empty maps, not an error.
    if (!type) return lookup;
    const auto t = graph.find_node_table(*type);
    if (!t) return lookup;
    // Every node of the type has a row in its table, so walking the rows
    // visits the same nodes as walking all slots; file_highest keeps the
    // slot order's rule for equal keys.
    const NodeTable& table = graph.node_table(*t);
    lookup.by_id.reserve(table.row_node.size());
    if (titles) lookup.by_title.reserve(table.row_node.size());
    for (size_t row = 0; row < table.row_node.size(); ++row) {
        const NodeIndex n = table.row_node[row];
        // Freed rows hold kNoIndex and are skipped, though the reserve above counted them.
        if (n == kNoIndex) continue;
        file_highest(lookup.by_id, table.ids[row], n);
        lookup.note_id_kind(table.ids[row]);
        if (titles) file_highest(lookup.by_title, table.titles[row], n);
    }
    return lookup;
}

std::optional<Value> TypeLookup::other_integer_form(const Value& id) {
    return id_in_other_integer_kind(id);
}

std::optional<NodeIndex> TypeLookup::scan_for_id(const DirGraph& graph, std::string_view node_type,
                                                 const Value& id) {
    std::optional<NodeIndex> found;
    scan_for_ids(graph, node_type, std::span<const Value>(&id, 1), std::span(&found, 1));
    return found;
}

void TypeLookup::scan_for_ids(const DirGraph& graph, std::string_view node_type,
                              std::span<const Value> ids,
                              std::span<std::optional<NodeIndex>> found) {
    if (node_type.empty()) throw value_error("Node type cannot be empty");
    // Cleared first because found[i] also collects the exact matches while the rows are scanned.
    std::fill(found.begin(), found.end(), std::nullopt);
    const auto type = graph.find_name(node_type);
    if (!type) return;
    const auto t = graph.find_node_table(*type);
    if (!t) return;
    const NodeTable& table = graph.node_table(*t);
    std::vector<std::optional<Value>> others(ids.size());
    std::vector<std::optional<NodeIndex>> coerced(ids.size());
    // Each id's other form is worked out once, not once per row.
    for (size_t i = 0; i < ids.size(); ++i) others[i] = id_in_other_integer_kind(ids[i]);
    // Rows hold the type's nodes in no particular slot order: keep the
    // highest slot of each kind of match.
    auto keep_highest = [](std::optional<NodeIndex>& kept, NodeIndex n) {
        if (!kept || *kept < n) kept = n;
    };
    for (size_t row = 0; row < table.row_node.size(); ++row) {
        const NodeIndex n = table.row_node[row];
        if (n == kNoIndex) continue;
        const Value& stored = table.ids[row];
        for (size_t i = 0; i < ids.size(); ++i) {
            // Exact and coerced matches are kept apart and merged at the end, so an exact hit wins
            // at any slot: for Int64 5, a UniqueId 5 at slot 9 loses to an Int64 5 at slot 4.
            if (same_id_value(stored, ids[i])) {
                keep_highest(found[i], n);
            } else if (others[i] && same_id_value(stored, *others[i])) {
                keep_highest(coerced[i], n);
            }
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!found[i]) found[i] = coerced[i];
    }
}

std::optional<NodeIndex> TypeLookup::find_by_id(const Value& id) const {
    if (auto hit = probe(by_id, id)) return hit;
    // The other form is tried only when the exact key is absent, the same precedence as
    // scan_for_ids.
    if (auto other = id_in_other_integer_kind(id)) return probe(by_id, *other);
    return std::nullopt;
}

void TypeLookup::note_id_kind(const Value& id) noexcept {
    has_int64_ids_ |= id.kind() == ValueKind::Int64;
    has_unique_ids_ |= id.kind() == ValueKind::UniqueId;
}

std::pair<NodeIndex*, bool> TypeLookup::find_or_add_id(const Value& id) {
    // The cross-kind probe is only worth making when id has another integer form and keys of that
    // other kind were ever added.
    const bool may_coerce = id_in_other_integer_kind(id) &&
                            (id.kind() == ValueKind::UniqueId ? has_int64_ids_ : has_unique_ids_);
    if (may_coerce) {
        auto entry = by_id.find(id);
        if (entry == by_id.end()) entry = by_id.find(*id_in_other_integer_kind(id));
        if (entry != by_id.end()) return {&entry->second, true};
    }
    // Without coercion, an existing exact key gives second true and a new key gets kNoIndex.
    auto [entry, inserted] = by_id.try_emplace(id, kNoIndex);
    if (inserted) note_id_kind(id);
    return {&entry->second, !inserted};
}

std::optional<NodeIndex> TypeLookup::find_by_title(const Value& title) const {
    return probe(by_title, title);
}

}  // namespace tw
