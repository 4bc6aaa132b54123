// The graph store: nodes and connections at stable 32-bit indices, their
// properties in per-type columns, and the derived lookup structures.
//
// Node slots and edge slots live in flat vectors. A vacant slot is chained
// into a free list (most recently vacated first). Each node heads a singly
// linked list of its outgoing and of its incoming edges, newest first.
//
// Node types, connection types and property names are interned (`NameId`).
// The nodes of one type share a `NodeTable`: its row holds the node's id and
// title, and each property is a column over the rows. The edges of one
// connection type share an `EdgeTable` the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/stoppable_copy_map.h"
#include "datatypes/value.h"
#include "graph/store/adjacency_cache.h"
#include "graph/store/ids.h"
#include "graph/store/name_table.h"
#include "graph/store/property_columns.h"
#include "graph/store/schema_definition.h"

namespace tw {

struct SaveMetadata {
    uint32_t format_version = 1;
    std::string library_version = TW_VERSION;  // set by the build from CMakeLists.txt
};

using PropertyList = std::vector<std::pair<std::string, Value>>;

// One node as a self-contained record (for copying nodes between stores,
// saving and rebuilding).
struct NodeData {
    Value id;
    Value title;
    std::string node_type;
    PropertyList properties;
};

struct EdgeData {
    std::string connection_type;
    PropertyList properties;
};

struct NodeTable {
    NameId type_name = kNoIndex;
    std::vector<NodeIndex> row_node;  // kNoIndex for a free row
    StopPointOnCopy stop_before_ids;
    std::vector<Value> ids;
    StopPointOnCopy stop_before_titles;
    std::vector<Value> titles;
    PropertyColumns props;  // stops between its columns
    std::vector<uint32_t> free_rows;
};

struct EdgeTable {
    NameId type_name = kNoIndex;
    PropertyColumns props;
    std::vector<uint32_t> free_rows;
};

// Maps keyed by Value (strict equality).
template <class V>
using ValueMap = HashMap<Value, V, ValueHash, ValueEq>;

struct ValueListHash {
    size_t operator()(const std::vector<Value>& values) const noexcept {
        size_t h = values.size();
        for (const auto& v : values) h = h * 0x9E3779B97F4A7C15ull ^ v.hash();
        return h;
    }
};
struct ValueListEq {
    bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!a[i].eq(b[i])) return false;
        }
        return true;
    }
};

// Copied as a store is deep-copied: the copy of a large index can stop.
using PropertyIndex = StoppableCopyMap<ValueMap<std::vector<NodeIndex>>>;
using CompositeIndex = StoppableCopyMap<
    HashMap<std::vector<Value>, std::vector<NodeIndex>, ValueListHash, ValueListEq>>;
using IdIndex = ValueMap<NodeIndex>;

// Whether building an index may stop at a stop request: a build that the
// caller asked for may, one that repairs the store after a write (or a
// failure) runs to its end.
enum class IndexBuild : uint8_t { ToTheEnd, Stoppable };

struct PropertyIndexKey {
    NameId node_type;
    NameId property;
    bool operator==(const PropertyIndexKey&) const = default;
};
struct PropertyIndexKeyHash {
    size_t operator()(const PropertyIndexKey& k) const noexcept {
        return (uint64_t(k.node_type) << 32 | k.property) * 0x9E3779B97F4A7C15ull;
    }
};
struct CompositeIndexKey {
    NameId node_type;
    std::vector<NameId> properties;  // in the order given at creation
    bool operator==(const CompositeIndexKey&) const = default;
};
struct CompositeIndexKeyHash {
    size_t operator()(const CompositeIndexKey& k) const noexcept {
        size_t h = k.node_type;
        for (NameId p : k.properties) h = h * 0x9E3779B97F4A7C15ull ^ p;
        return h;
    }
};

class DirGraph {
  public:
    // ---- names ----
    NameId intern(std::string_view text) { return names_.intern(text); }
    std::optional<NameId> find_name(std::string_view text) const { return names_.find(text); }
    const std::string& name(NameId id) const { return names_.text(id); }

    // ---- node storage ----
    size_t node_slot_count() const noexcept { return nodes_.size(); }
    size_t node_count() const noexcept { return live_nodes_; }
    // One past the highest occupied slot; 0 when none is occupied.
    NodeIndex node_bound() const noexcept;
    bool is_live(NodeIndex n) const noexcept {
        return n < nodes_.size() && nodes_[n].table != kNoIndex;
    }

    // Stores a node in the most recently vacated slot (else a new one) and
    // appends it to its type's list (nodes_of_type). The type's id index,
    // when built, is the caller's to file it in (the node batch does).
    NodeIndex add_node(NameId type, Value id, Value title);
    NodeIndex add_node(const NodeData& data);
    // One node per id into a type whose table has no rows: the slots
    // add_node would take one after the other, table rows in id order. The
    // id and title vectors (of one length) become the table's. Returns the
    // type's table.
    uint32_t add_node_rows(NameId type, std::vector<Value>&& ids, std::vector<Value>&& titles);
    // Removes the node's edges (outgoing then incoming, newest first) and
    // vacates its slot; false when `n` names no live node. The type's list and
    // the other indexes are the caller's to update.
    bool remove_node(NodeIndex n);

    NameId node_type(NodeIndex n) const { return node_tables_[nodes_[n].table].type_name; }
    const std::string& node_type_name(NodeIndex n) const { return name(node_type(n)); }
    const Value& node_id(NodeIndex n) const { return table_of(n).ids[nodes_[n].row]; }
    const Value& node_title(NodeIndex n) const { return table_of(n).titles[nodes_[n].row]; }
    void set_node_title(NodeIndex n, Value title) {
        mutable_table_of(n).titles[nodes_[n].row] = std::move(title);
    }
    // Moves the node to another type's table (its id, title and properties
    // come along); the type lists are the caller's to update.
    void set_node_type(NodeIndex n, NameId type);

    // Property of a node, or nullptr when it has none of that name.
    const Value* node_property(NodeIndex n, NameId name) const {
        const NodeSlot& slot = nodes_[n];
        return node_tables_[slot.table].props.get(slot.row, name);
    }
    const Value* node_property(NodeIndex n, std::string_view name) const {
        auto id = find_name(name);
        return id ? node_property(n, *id) : nullptr;
    }
    void set_node_property(NodeIndex n, NameId name, Value value) {
        const NodeSlot& slot = nodes_[n];
        node_tables_[slot.table].props.set(slot.row, name, std::move(value));
    }
    // Removes a property; returns the value it had.
    std::optional<Value> remove_node_property(NodeIndex n, NameId name) {
        const NodeSlot& slot = nodes_[n];
        return node_tables_[slot.table].props.take(slot.row, name);
    }
    // Calls fn(NameId, const Value&) for each property of the node, in the
    // column order of its type.
    template <class Fn>
    void for_each_node_property(NodeIndex n, Fn&& fn) const {
        const NodeSlot& slot = nodes_[n];
        node_tables_[slot.table].props.for_each_in_row(slot.row, fn);
    }
    NodeData node_data(NodeIndex n) const;

    // Per-type tables, for column-wise readers and writers.
    size_t node_table_count() const noexcept { return node_tables_.size(); }
    const NodeTable& node_table(uint32_t t) const { return node_tables_[t]; }
    // Renews the rows stamp: the caller may change the table's rows.
    NodeTable& mutable_node_table(uint32_t t) {
        renew_rows_stamp();
        return node_tables_[t];
    }
    std::optional<uint32_t> find_node_table(NameId type) const;
    uint32_t ensure_node_table(NameId type);
    uint32_t node_table_index(NodeIndex n) const { return nodes_[n].table; }
    uint32_t node_row(NodeIndex n) const { return nodes_[n].row; }

    // ---- edge storage ----
    size_t edge_slot_count() const noexcept { return edges_.size(); }
    size_t edge_count() const noexcept { return live_edges_; }
    bool is_live_edge(EdgeIndex e) const noexcept {
        return e < edges_.size() && edges_[e].source != kNoIndex;
    }
    // Both endpoints must be live nodes (InternalFailure otherwise).
    EdgeIndex add_edge(NodeIndex source, NodeIndex target, NameId type);
    // Room for `count` more edges, so that a large load grows the edge slots
    // once instead of by doubling.
    void reserve_edges(size_t count) {
        const size_t wanted = edges_.size() + count;
        if (wanted > edges_.capacity()) edges_.reserve(std::max(wanted, 2 * edges_.capacity()));
    }
    EdgeIndex add_edge(NodeIndex source, NodeIndex target, const EdgeData& data);
    bool remove_edge(EdgeIndex e);

    NodeIndex edge_source(EdgeIndex e) const { return edges_[e].source; }
    NodeIndex edge_target(EdgeIndex e) const { return edges_[e].target; }
    NameId edge_type(EdgeIndex e) const { return edge_tables_[edges_[e].table].type_name; }
    const std::string& edge_type_name(EdgeIndex e) const { return name(edge_type(e)); }
    const Value* edge_property(EdgeIndex e, NameId name) const {
        const EdgeSlot& slot = edges_[e];
        return edge_tables_[slot.table].props.get(slot.row, name);
    }
    void set_edge_property(EdgeIndex e, NameId name, Value value) {
        const EdgeSlot& slot = edges_[e];
        edge_tables_[slot.table].props.set(slot.row, name, std::move(value));
    }
    template <class Fn>
    void for_each_edge_property(EdgeIndex e, Fn&& fn) const {
        const EdgeSlot& slot = edges_[e];
        edge_tables_[slot.table].props.for_each_in_row(slot.row, fn);
    }
    EdgeData edge_data(EdgeIndex e) const;
    // Per-type tables, for column-wise readers.
    const EdgeTable& edge_table(uint32_t t) const { return edge_tables_[t]; }
    EdgeTable& mutable_edge_table(uint32_t t) { return edge_tables_[t]; }
    uint32_t edge_table_index(EdgeIndex e) const { return edges_[e].table; }
    uint32_t edge_row(EdgeIndex e) const { return edges_[e].row; }

    // Newest-first walks: for (e = first_out(n); e != kNoIndex; e = next_out(e)).
    EdgeIndex first_out(NodeIndex n) const { return nodes_[n].out_head; }
    EdgeIndex first_in(NodeIndex n) const { return nodes_[n].in_head; }
    EdgeIndex next_out(EdgeIndex e) const { return edges_[e].next_out; }
    EdgeIndex next_in(EdgeIndex e) const { return edges_[e].next_in; }
    // Start loading a slot before it is read, for walks that interleave
    // several lists; an index naming no slot is ignored. Always inlined: a
    // call that only prefetches counts as free of effects and is dropped.
    [[gnu::always_inline]] void prefetch_edge(EdgeIndex e) const noexcept {
        if (e < edges_.size()) prefetch_slot(edges_.data() + e);
    }
    [[gnu::always_inline]] void prefetch_node(NodeIndex n) const noexcept {
        if (n < nodes_.size()) prefetch_slot(nodes_.data() + n);
    }

    // Counts the changes to the edge lists, so that views derived from them
    // can tell they are stale.
    uint64_t edge_version() const noexcept { return edge_version_; }
    // Whether every adjacency list runs in descending edge index: each edge
    // was linked above all edges linked before it (no vacant slot reused).
    bool lists_follow_edge_index() const noexcept { return lists_follow_edge_index_; }
    // The neighbours along `type` (or kAnyConnectionType) in one direction
    // or both, in list order, as one contiguous snapshot of the current
    // edges (built on first need).
    std::shared_ptr<const AdjacencySnapshot> adjacency(NameId type,
                                                       AdjacencyDirection direction) const {
        return adjacency_cache_.get(*this, type, direction);
    }
    std::shared_ptr<const AdjacencySnapshot> adjacency(NameId type, bool outgoing) const {
        return adjacency(type, direction_of(outgoing));
    }
    // The same when it is built already, else null (builds none).
    std::shared_ptr<const AdjacencySnapshot> adjacency_if_built(
        NameId type, AdjacencyDirection direction) const {
        return adjacency_cache_.find(*this, type, direction);
    }
    // The same, or null while walking the lists is still cheaper overall
    // (see AdjacencyCache::get_if_worth_it).
    std::shared_ptr<const AdjacencySnapshot> adjacency_if_worth_it(NameId type, bool outgoing,
                                                                   uint64_t expected_walk) const {
        return adjacency_cache_.get_if_worth_it(*this, type, direction_of(outgoing), expected_walk);
    }

    // Neighbours in both directions: targets along the outgoing list, then
    // sources along the incoming list leaving out self-loops.
    template <class Fn>
    void for_each_neighbour(NodeIndex n, Fn&& fn) const {
        for (EdgeIndex e = first_out(n); e != kNoIndex; e = next_out(e)) fn(edges_[e].target);
        for (EdgeIndex e = first_in(n); e != kNoIndex; e = next_in(e)) {
            if (edges_[e].source != n) fn(edges_[e].source);
        }
    }

    // ---- rebuilding ----
    // Replaces the node and edge storage with the given slots (nullopt: a
    // vacant slot). Vacant slots are reused highest index first; edges are
    // linked in ascending index so every list runs in descending edge index.
    // The derived indexes are left for the caller (rebuild_type_indices etc.).
    struct StoredEdge {
        NodeIndex source;
        NodeIndex target;
        EdgeData data;
    };
    void rebuild_storage(std::vector<std::optional<NodeData>> nodes,
                         std::vector<std::optional<StoredEdge>> edges);

    // ---- restoring saved slots piece by piece (slot_restore.cpp) ----
    // On an empty store: append the occupied nodes in ascending slot order
    // (their properties through set_node_property), then move them to their
    // final slots around the vacant ones, then append every edge slot in
    // ascending index (properties through set_edge_property), then link the
    // edges. Vacant slots are reused highest index first; every adjacency
    // list runs in descending edge index. No step builds a derived index.
    NodeIndex append_restored_node(NameId type, Value id, Value title);
    // `vacant`: strictly ascending, each below node_count() + vacant.size().
    void place_restored_nodes(const std::vector<NodeIndex>& vacant);
    // Endpoints are checked only by link_restored_edges.
    EdgeIndex append_restored_edge(NodeIndex source, NodeIndex target, NameId type);
    void append_vacant_edge_slot();
    // Both endpoints of every edge must be live nodes (InternalFailure otherwise).
    void link_restored_edges();

    // ---- store operations ----
    void rebuild_type_indices();
    // Refills the noted connection types from the live edges.
    void rebuild_connection_types();
    bool has_node_type(std::string_view name) const;
    std::vector<std::string> get_node_types() const;
    bool has_connection_type(std::string_view name) const;
    void update_node_type_metadata(const std::string& node_type, const TypeNameMap& entries);
    void upsert_connection_type_info(const std::string& connection_type,
                                     const std::string& source_type, const std::string& target_type,
                                     const TypeNameMap& property_types);
    // Compacts the storage; returns old -> new node index (empty when there
    // was nothing to compact).
    HashMap<NodeIndex, NodeIndex> vacuum();
    // A Stoppable reindex may stop between the property indexes it rebuilds
    // and inside each; every index is then either the old or the new one.
    void reindex(IndexBuild how = IndexBuild::ToTheEnd);

    // ---- rows stamp ----
    // Names the current content of every table's rows and of the type lists:
    // renewed by each change to them, drawn from one process-wide counter so
    // that no two contents ever share a stamp (a copy keeps its original's,
    // as it holds the same rows). A reader that noted a stamp knows the rows
    // are as it saw them while the stamp is the same.
    uint64_t rows_stamp() const noexcept { return rows_stamp_.value; }
    // Whether table `t`'s type list holds exactly the table's live rows, in
    // row order (false for a table without live rows). Answered once per
    // table and stamp.
    bool type_list_is_table_rows(uint32_t t) const;
    // Whether the type's list holds its nodes in strictly ascending index,
    // the order a match takes them in. Answered once per type and stamp.
    bool type_list_ascending(NameId type) const;

    // ---- slots stamp ----
    // Names which node each node slot holds: renewed whenever a slot is taken
    // or vacated or the slots are laid anew (not by changes to a node's type,
    // properties or edges), from the rows stamp's counter; a copy keeps it.
    // Two stores with one slots stamp mean the same node by each index, so
    // selections made on them can be combined.
    uint64_t slots_stamp() const noexcept { return slots_stamp_.value; }

    // ---- derived structures and definitions (see the index files) ----
    using TypeLists = HashMap<NameId, std::vector<NodeIndex>>;
    using PropertyIndexes = HashMap<PropertyIndexKey, PropertyIndex, PropertyIndexKeyHash>;
    using CompositeIndexes = HashMap<CompositeIndexKey, CompositeIndex, CompositeIndexKeyHash>;
    using SavedPropertyIndexes = std::vector<std::pair<std::string, std::string>>;
    using SavedCompositeIndexes = std::vector<std::pair<std::string, std::vector<std::string>>>;
    using NodeTypeInfos = HashMap<std::string, TypeNameMap>;
    using ConnectionTypeInfos = HashMap<std::string, ConnectionTypeInfo>;

    // The nodes listed under a type, in list order (empty for a type with
    // no list). A list may still name nodes removed since it was filled.
    // Nodes removed from the store leave the list when it is next read (see
    // ListRemovals): the first read after removals costs a pass over the
    // list, as reading it does anyway.
    const std::vector<NodeIndex>& nodes_of_type(NameId type) const {
        const std::vector<NodeIndex>* list = type_list(type);
        return list ? *list : no_nodes_;
    }
    // nodes_of_type(type).size(), without the pass over the list.
    size_t type_node_count(NameId type) const;
    // The type's list (made when missing) for writers that keep it in step
    // with their own changes.
    // Renews the rows stamp.
    std::vector<NodeIndex>& mutable_nodes_of_type(NameId type) {
        renew_rows_stamp();
        type_list(type);
        return type_indices_[type];
    }
    // Every type that has a list, in the map's order.
    const TypeLists& type_lists() const;

    const PropertyIndexes& property_indexes() const noexcept { return property_indices_; }
    const CompositeIndexes& composite_indexes() const noexcept { return composite_indices_; }
    bool has_any_index() const noexcept {
        return !property_indices_.empty() || !composite_indices_.empty();
    }

    // Records that edges of `type` exist (add_edge leaves that to its caller).
    void note_connection_type(NameId type) { connection_types_.insert(type); }
    const HashSet<NameId>& noted_connection_types() const noexcept { return connection_types_; }

    const std::optional<SchemaDefinition>& schema() const noexcept { return schema_definition_; }
    void set_schema(std::optional<SchemaDefinition> schema) {
        schema_definition_ = std::move(schema);
    }

    // The index definitions by name that the save file the store was loaded
    // from carried (see rebuild_indexes_from_keys).
    const SavedPropertyIndexes& saved_property_indexes() const noexcept {
        return property_index_keys_;
    }
    const SavedCompositeIndexes& saved_composite_indexes() const noexcept {
        return composite_index_keys_;
    }
    void set_saved_indexes(SavedPropertyIndexes properties, SavedCompositeIndexes composites) {
        property_index_keys_ = std::move(properties);
        composite_index_keys_ = std::move(composites);
    }

    // The property types that loads recorded per node type and connection
    // type; null for a type with no record. A pointer holds until the next
    // record is made.
    const TypeNameMap* node_type_info(const std::string& node_type) const {
        auto found = node_type_metadata_.find(node_type);
        return found == node_type_metadata_.end() ? nullptr : &found->second;
    }
    const ConnectionTypeInfo* connection_type_info(const std::string& connection_type) const {
        auto found = connection_type_metadata_.find(connection_type);
        return found == connection_type_metadata_.end() ? nullptr : &found->second;
    }
    const NodeTypeInfos& node_type_infos() const noexcept { return node_type_metadata_; }
    const ConnectionTypeInfos& connection_type_infos() const noexcept {
        return connection_type_metadata_;
    }
    void set_node_type_info(const std::string& node_type, TypeNameMap info) {
        node_type_metadata_.insert_or_assign(node_type, std::move(info));
    }
    void set_connection_type_info(const std::string& connection_type, ConnectionTypeInfo info) {
        connection_type_metadata_.insert_or_assign(connection_type, std::move(info));
    }
    // The type's record for an update in place, made empty when missing
    // (second: true).
    std::pair<ConnectionTypeInfo*, bool> connection_type_info_for_update(
        const std::string& connection_type) {
        auto [found, made] = connection_type_metadata_.try_emplace(connection_type);
        return {&found->second, made};
    }
    // A save file's records, replacing the store's.
    void set_type_infos(NodeTypeInfos node_types, ConnectionTypeInfos connection_types) {
        node_type_metadata_ = std::move(node_types);
        connection_type_metadata_ = std::move(connection_types);
    }

    // The version record a save stamps and a load checks.
    const SaveMetadata& save_metadata() const noexcept { return metadata_; }
    void set_save_metadata(SaveMetadata metadata) { metadata_ = std::move(metadata); }

    // ---- id indices (id_index.cpp) ----
    // Builds the type's id index when it has none; returns it. References
    // and pointers to id indexes hold until the next index is built.
    const IdIndex& build_id_index(NameId node_type) const;
    // The type's id index when one was built, else null.
    const IdIndex* built_id_index(NameId node_type) const {
        auto found = id_indices_.find(node_type);
        return found == id_indices_.end() ? nullptr : &found->second;
    }
    // The same for writers that file the nodes they add.
    IdIndex* built_id_index(NameId node_type) {
        auto found = id_indices_.find(node_type);
        return found == id_indices_.end() ? nullptr : &found->second;
    }
    // For writers that cannot keep the type's id index whole.
    void drop_id_index(NameId node_type) { id_indices_.erase(node_type); }
    size_t built_id_index_count() const noexcept { return id_indices_.size(); }
    // The type's id index when it was built and holds one entry per node of
    // the type (no two of them share an id), else null.
    const IdIndex* distinct_id_index(NameId node_type) const;
    // Builds the type's id index when it has none, then looks the id up in it.
    std::optional<NodeIndex> get_node_by_id(NameId node_type, const Value& id) const;
    // Through the type's id index when it has one: the writers keep it
    // holding every node of the type, so what it lacks the type lacks.
    // Without one, by a scan of the type.
    std::optional<NodeIndex> lookup_by_id(NameId node_type, const Value& id) const;
    // found[i] = lookup_by_id(node_type, ids[i]) for every i, with at most
    // one pass over the type's nodes for all the ids when the type has no id
    // index. Builds no index.
    void lookup_by_ids(NameId node_type, std::span<const Value> ids,
                       std::span<std::optional<NodeIndex>> found) const;

    // ---- property and composite indexes (index_build.cpp, index_query.cpp) ----
    struct IndexStats {
        size_t unique_values = 0;
        size_t total_entries = 0;
        double avg_entries_per_value = 0.0;
    };
    struct CoveringIndex {
        const CompositeIndexKey* key;
        bool exact;
    };
    // Return the number of distinct values (combinations) of the new index.
    // A Stoppable build asks the installed check as it reads the nodes and
    // installs the index only once it is whole: stopped, it leaves the
    // indexes as they were.
    size_t create_index(NameId node_type, NameId property, IndexBuild how = IndexBuild::ToTheEnd);
    size_t create_composite_index(NameId node_type, const std::vector<NameId>& properties,
                                  IndexBuild how = IndexBuild::ToTheEnd);
    bool drop_index(NameId node_type, NameId property);
    bool has_index(NameId node_type, NameId property) const;
    std::optional<IndexStats> get_index_stats(NameId node_type, NameId property) const;
    // The nodes filed under exactly `value`, or nullptr.
    const std::vector<NodeIndex>* lookup_by_index(NameId node_type, NameId property,
                                                  const Value& value) const;
    bool drop_composite_index(NameId node_type, const std::vector<NameId>& properties);
    bool has_composite_index(NameId node_type, const std::vector<NameId>& properties) const;
    std::optional<IndexStats> get_composite_index_stats(
        NameId node_type, const std::vector<NameId>& properties) const;
    const std::vector<NodeIndex>* lookup_by_composite_index(NameId node_type,
                                                            const std::vector<NameId>& properties,
                                                            const std::vector<Value>& values) const;
    std::optional<CoveringIndex> find_covering_composite_index(
        NameId node_type, const std::vector<NameId>& names) const;
    // True when some property or composite index is defined on the type, so
    // writers can skip index upkeep entirely for the common unindexed case.
    bool type_has_indexes(NameId node_type) const;

    // ---- index upkeep under single-node writes (index_upkeep.cpp) ----
    void rebuild_indexes_from_keys();
    // The indexes that exist now, by name, as a save file carries them.
    SavedPropertyIndexes property_index_keys() const;
    SavedCompositeIndexes composite_index_keys() const;
    // Rebuilds every property and composite index of one node type.
    void rebuild_indexes_of_type(NameId node_type);
    void index_new_node(NameId node_type, NodeIndex n);
    // `old_value` is null when the property was absent before.
    void update_indexes_for_property_change(NameId node_type, NodeIndex n, NameId property,
                                            const Value* old_value, const Value& new_value);
    void remove_property_from_indexes(NameId node_type, NodeIndex n, NameId property,
                                      const Value& old_value);
    void update_composite_indexes_for_node(NameId node_type, NodeIndex n, NameId property);

  private:
    struct NodeSlot {
        uint32_t table = kNoIndex;  // kNoIndex: vacant
        uint32_t row = kNoIndex;    // vacant: next vacant slot
        EdgeIndex out_head = kNoIndex;
        EdgeIndex in_head = kNoIndex;
    };
    // Both adjacency lists are doubly linked so that removing an edge from a
    // hub does not walk the hub's list.
    struct EdgeSlot {
        NodeIndex source = kNoIndex;  // kNoIndex: vacant
        NodeIndex target = kNoIndex;
        EdgeIndex next_out = kNoIndex;  // vacant: next vacant slot
        EdgeIndex next_in = kNoIndex;
        EdgeIndex prev_out = kNoIndex;
        EdgeIndex prev_in = kNoIndex;
        uint32_t table = kNoIndex;
        uint32_t row = kNoIndex;
    };

    static AdjacencyDirection direction_of(bool outgoing) noexcept {
        return outgoing ? AdjacencyDirection::Outgoing : AdjacencyDirection::Incoming;
    }
    // A slot may straddle two cache lines.
    template <class Slot>
    [[gnu::always_inline]] static void prefetch_slot(const Slot* slot) noexcept {
        __builtin_prefetch(slot);
        __builtin_prefetch(reinterpret_cast<const char*>(slot) + sizeof(Slot) - 1);
    }
    static uint64_t fresh_rows_stamp() noexcept;
    // A copy holds the same rows and keeps the stamp; a store moved from
    // holds none of them any more and takes a fresh one.
    struct RowsStamp {
        uint64_t value = fresh_rows_stamp();
        RowsStamp() = default;
        RowsStamp(const RowsStamp&) = default;
        RowsStamp& operator=(const RowsStamp&) = default;
        RowsStamp(RowsStamp&& other) noexcept : value(other.value) {
            other.value = fresh_rows_stamp();
        }
        RowsStamp& operator=(RowsStamp&& other) noexcept {
            value = other.value;
            other.value = fresh_rows_stamp();
            return *this;
        }
    };
    void renew_rows_stamp() noexcept { rows_stamp_.value = fresh_rows_stamp(); }
    void renew_slots_stamp() noexcept { slots_stamp_.value = fresh_rows_stamp(); }
    bool list_matches_live_rows(uint32_t t) const;
    // The type's list with its pending removals carried out; null for a
    // type without a list.
    const std::vector<NodeIndex>* type_list(NameId type) const;
    // Notes that `n`, listed under `type`, left the store.
    void defer_list_removal(NameId type, NodeIndex n) { list_removals_[type].push_back(n); }
    const NodeTable& table_of(NodeIndex n) const { return node_tables_[nodes_[n].table]; }
    NodeTable& mutable_table_of(NodeIndex n) { return node_tables_[nodes_[n].table]; }
    uint32_t ensure_edge_table(NameId type);
    // Empties the node and edge storage and the tables behind it.
    void clear_storage();
    NodeIndex take_node_slot();
    uint32_t take_row(NodeTable& table, NodeIndex n, Value id, Value title);
    // Puts edge `e` (source and target set) at the head of both its lists.
    void link_edge(EdgeIndex e);
    void unlink_edge(EdgeIndex e);

    // The stop points below split a deep copy of a large store into stretches
    // that each ask for Ctrl-C; the node and property tables have their own.
    NameTable names_;
    StopPointOnCopy stop_before_nodes_;
    std::vector<NodeSlot> nodes_;
    StopPointOnCopy stop_before_edges_;
    std::vector<EdgeSlot> edges_;
    std::vector<NodeTable> node_tables_;
    std::vector<EdgeTable> edge_tables_;
    HashMap<NameId, uint32_t> node_table_of_type_;
    HashMap<NameId, uint32_t> edge_table_of_type_;
    size_t live_nodes_ = 0;
    size_t live_edges_ = 0;
    NodeIndex free_node_head_ = kNoIndex;
    EdgeIndex free_edge_head_ = kNoIndex;
    uint64_t edge_version_ = 0;
    bool lists_follow_edge_index_ = true;
    uint64_t linked_bound_ = 0;  // one past the highest edge index linked
    // Filled by readers that hold the store const: a traversal changes no
    // data, only caches a view of it. Every call into the store runs under
    // the interpreter lock, so no two readers fill it at once.
    mutable AdjacencyCache adjacency_cache_;

    RowsStamp rows_stamp_;
    RowsStamp slots_stamp_;  // a RowsStamp too: copied and moved alike
    // Answers of type_list_is_table_rows and type_list_ascending for
    // `rows_order_stamp_`, by table: for each question a bit that it was
    // asked and a bit of its answer. Filled by readers that hold the store
    // const, under the interpreter lock like the id indexes below.
    mutable std::vector<uint8_t> rows_order_answers_;
    mutable uint64_t rows_order_stamp_ = 0;  // no stamp is 0
    // The answers of table `t` for the current stamp.
    uint8_t& rows_order_answers(uint32_t t) const;

    StopPointOnCopy stop_before_type_lists_;
    // Filled and emptied by writers; a reader carries out the removals
    // pending for a list before it reads the list (under the interpreter
    // lock, like the id indexes below).
    mutable TypeLists type_indices_;
    // The nodes removed from the store whose removal from their type's list
    // is still to be carried out, per type, in the order of removal. A list
    // only grows at its end, so the entries to drop for a node named k times
    // here are its first k entries: a slot removed and then taken again by
    // its type stays listed at its new place.
    using ListRemovals = HashMap<NameId, std::vector<NodeIndex>>;
    mutable ListRemovals list_removals_;
    StopPointOnCopy stop_before_property_indexes_;
    PropertyIndexes property_indices_;
    StopPointOnCopy stop_before_composite_indexes_;
    CompositeIndexes composite_indices_;
    StopPointOnCopy stop_before_id_indexes_;
    // Filled on first lookup also by readers that hold the store const: an
    // id index only mirrors the nodes, so a lookup through a store shared by
    // several graph objects builds it in place instead of copying the store.
    // Every call into the store runs under the interpreter lock.
    mutable HashMap<NameId, IdIndex> id_indices_;
    HashSet<NameId> connection_types_;
    std::optional<SchemaDefinition> schema_definition_;
    SavedPropertyIndexes property_index_keys_;
    SavedCompositeIndexes composite_index_keys_;
    NodeTypeInfos node_type_metadata_;
    ConnectionTypeInfos connection_type_metadata_;
    SaveMetadata metadata_;
    static inline const std::vector<NodeIndex> no_nodes_{};

    friend uint64_t remove_nodes(DirGraph& graph, std::span<const NodeIndex> nodes);
};

}  // namespace tw
