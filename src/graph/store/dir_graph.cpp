/*
 * Implements a graph store in which each node slot points at a row of its type's table (id, title,
 * property columns) and each edge slot points at a row of its connection type's table while being
 * linked, newest first, into its source's outgoing and its target's incoming doubly linked lists.
 * Vacant node slots form a free list threaded through `row`, vacant edge slots one threaded
 * through `next_out`, and freed table rows are reused from each table's `free_rows`. Per-type node
 * lists and the cached answers about their order are keyed to a rows stamp that changing calls
 * renew, while every link or unlink bumps the edge version. vacuum compacts through
 * rebuild_storage and then reindex, which rebuilds the type lists, the known connection types and
 * every property and composite index.
 */
#include "graph/store/dir_graph.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/strictly_ascending.h"

namespace tw {

// fetch_add hands each caller a distinct value whatever the memory order, and the first call
// returns 1, so stamps from different stores and different moments do not coincide.
uint64_t DirGraph::fresh_rows_stamp() noexcept {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// True only when the type's list holds exactly the table's live nodes in row order. With row_node
// [5, kNoIndex, 9] and one free row there are 2 live rows, so the list must be [5, 9]; an empty
// list counts as no match.
bool DirGraph::list_matches_live_rows(uint32_t t) const {
    const NodeTable& table = node_tables_[t];
    const std::vector<NodeIndex>& list = nodes_of_type(table.type_name);
    if (list.empty() || list.size() != table.row_node.size() - table.free_rows.size()) {
        return false;
    }
    size_t i = 0;
    for (NodeIndex n : table.row_node) {
        if (n == kNoIndex) continue;
        if (list[i++] != n) return false;
    }
    return true;
}

namespace {

// The bits of a table's rows order answers: each question asked, and its answer.
constexpr uint8_t kTableRowsAsked = 1;
constexpr uint8_t kTableRows = 2;
// An answer bit means something only when its asked bit is set, so a zero byte stands for nothing
// asked yet.
constexpr uint8_t kAscendingAsked = 4;
constexpr uint8_t kAscending = 8;

}  // namespace

// Cached answers are wiped whenever rows_stamp_ differs from the stamp they were computed under,
// so one renew_rows_stamp call invalidates all of them at once; the resize keeps index t in range
// when there are more tables than answers, new entries starting with nothing asked.
uint8_t& DirGraph::rows_order_answers(uint32_t t) const {
    if (rows_order_stamp_ != rows_stamp_.value) {
        rows_order_answers_.assign(node_tables_.size(), 0);
        rows_order_stamp_ = rows_stamp_.value;
    }
    if (rows_order_answers_.size() < node_tables_.size()) {
        rows_order_answers_.resize(node_tables_.size(), 0);
    }
    return rows_order_answers_[t];
}

// An index beyond the tables answers false; otherwise the list is compared at most once per rows
// stamp.
bool DirGraph::type_list_is_table_rows(uint32_t t) const {
    if (t >= node_tables_.size()) return false;
    uint8_t& answers = rows_order_answers(t);
    if (!(answers & kTableRowsAsked)) {
        answers |= kTableRowsAsked | (list_matches_live_rows(t) ? kTableRows : 0);
    }
    return answers & kTableRows;
}

bool DirGraph::type_list_ascending(NameId type) const {
    // Read first: it carries out the removals pending for the list.
    const std::vector<NodeIndex>& list = nodes_of_type(type);
    const std::optional<uint32_t> t = find_node_table(type);
    // A type without a table has no answer slot, so its list is checked on every call.
    if (!t) return strictly_ascending(list);
    uint8_t& answers = rows_order_answers(*t);
    if (!(answers & kAscendingAsked)) {
        answers |= kAscendingAsked | (strictly_ascending(list) ? kAscending : 0);
    }
    return answers & kAscending;
}

// One past the last occupied slot, trailing vacant slots trimmed: five slots with 3 and 4 vacant
// give 3. vacuum compares it with live_nodes_ to tell whether any gap lies below it.
NodeIndex DirGraph::node_bound() const noexcept {
    size_t bound = nodes_.size();
    while (bound > 0 && nodes_[bound - 1].table == kNoIndex) --bound;
    return static_cast<NodeIndex>(bound);
}

std::optional<uint32_t> DirGraph::find_node_table(NameId type) const {
    auto found = node_table_of_type_.find(type);
    if (found == node_table_of_type_.end()) return std::nullopt;
    return found->second;
}

// A new table renews the rows stamp, so order answers cached before it are recomputed.
uint32_t DirGraph::ensure_node_table(NameId type) {
    auto found = node_table_of_type_.find(type);
    if (found != node_table_of_type_.end()) return found->second;
    renew_rows_stamp();
    const auto t = static_cast<uint32_t>(node_tables_.size());
    node_tables_.emplace_back().type_name = type;
    node_table_of_type_.emplace(type, t);
    return t;
}

uint32_t DirGraph::ensure_edge_table(NameId type) {
    auto found = edge_table_of_type_.find(type);
    if (found != edge_table_of_type_.end()) return found->second;
    const auto t = static_cast<uint32_t>(edge_tables_.size());
    edge_tables_.emplace_back().type_name = type;
    edge_table_of_type_.emplace(type, t);
    return t;
}

// The most recently freed slot is reused first, popped from the free list that remove_node threads
// through `row`; only when none is free does the vector grow, and kNoIndex must stay out of the
// index range.
NodeIndex DirGraph::take_node_slot() {
    renew_slots_stamp();
    if (free_node_head_ != kNoIndex) {
        const NodeIndex n = free_node_head_;
        free_node_head_ = nodes_[n].row;
        return n;
    }
    if (nodes_.size() >= kNoIndex) throw InternalFailure("node index space exhausted");
    nodes_.emplace_back();
    return static_cast<NodeIndex>(nodes_.size() - 1);
}

// A reused row has its id, title and owning node overwritten; its property cells are expected
// already cleared by whoever freed it. A new row grows every property column as well.
uint32_t DirGraph::take_row(NodeTable& table, NodeIndex n, Value id, Value title) {
    renew_rows_stamp();
    uint32_t row;
    if (!table.free_rows.empty()) {
        row = table.free_rows.back();
        table.free_rows.pop_back();
        table.row_node[row] = n;
        table.ids[row] = std::move(id);
        table.titles[row] = std::move(title);
    } else {
        row = static_cast<uint32_t>(table.row_node.size());
        table.row_node.push_back(n);
        table.ids.push_back(std::move(id));
        table.titles.push_back(std::move(title));
        table.props.resize_rows(table.row_node.size());
    }
    return row;
}

// Because a reused slot can have a lower index than nodes added before it, the type list built by
// these push_backs need not ascend, which is why type_list_ascending is asked and cached.
NodeIndex DirGraph::add_node(NameId type, Value id, Value title) {
    renew_rows_stamp();
    const uint32_t t = ensure_node_table(type);
    const NodeIndex n = take_node_slot();
    NodeSlot& slot = nodes_[n];
    slot.table = t;
    slot.row = take_row(node_tables_[t], n, std::move(id), std::move(title));
    slot.out_head = kNoIndex;
    slot.in_head = kNoIndex;
    ++live_nodes_;
    type_indices_[type].push_back(n);
    return n;
}

// Bulk load for a type whose table has no rows yet: row r receives the r-th id and title. Vacant
// slots are used first in free-list order, then one resize appends the rest; with 5 rows and 2
// vacant slots, rows 0 and 1 take those slots and rows 2 to 4 take new slots first to first+2. The
// id and title vectors are moved in whole, which the empty-table check permits.
uint32_t DirGraph::add_node_rows(NameId type, std::vector<Value>&& ids,
                                 std::vector<Value>&& titles) {
    const size_t count = ids.size();
    if (titles.size() != count) throw InternalFailure("add_node_rows: ids and titles differ");
    renew_rows_stamp();
    renew_slots_stamp();
    const uint32_t t = ensure_node_table(type);
    NodeTable& table = node_tables_[t];
    if (!table.row_node.empty()) throw InternalFailure("add_node_rows: the type already has rows");
    std::vector<NodeIndex>& list = type_indices_[type];
    list.reserve(list.size() + count);
    table.row_node.resize(count);
    size_t row = 0;
    auto place = [&](NodeIndex n) {
        nodes_[n] = NodeSlot{t, static_cast<uint32_t>(row), kNoIndex, kNoIndex};
        table.row_node[row++] = n;
        list.push_back(n);
    };
    while (row < count && free_node_head_ != kNoIndex) place(take_node_slot());
    // The rest go to new slots at the end, grown once.
    const size_t first = nodes_.size();
    if (first + (count - row) > kNoIndex) throw InternalFailure("node index space exhausted");
    nodes_.resize(first + (count - row));
    for (size_t n = first; n < nodes_.size(); ++n) place(static_cast<NodeIndex>(n));
    table.ids = std::move(ids);
    table.titles = std::move(titles);
    table.props.resize_rows(count);
    live_nodes_ += count;
    return t;
}

NodeIndex DirGraph::add_node(const NodeData& data) {
    const NodeIndex n = add_node(intern(data.node_type), data.id, data.title);
    for (const auto& [key, value] : data.properties) set_node_property(n, intern(key), value);
    return n;
}

// Each touching edge is removed by taking the list head again, as remove_edge unlinks it and moves
// the head on. The row's cells are cleared before it joins free_rows, and the slot records the
// previous free head in `row`.
bool DirGraph::remove_node(NodeIndex n) {
    if (!is_live(n)) return false;
    while (nodes_[n].out_head != kNoIndex) remove_edge(nodes_[n].out_head);
    while (nodes_[n].in_head != kNoIndex) remove_edge(nodes_[n].in_head);
    renew_rows_stamp();
    renew_slots_stamp();
    NodeSlot& slot = nodes_[n];
    NodeTable& table = node_tables_[slot.table];
    table.row_node[slot.row] = kNoIndex;
    table.ids[slot.row] = Value();
    table.titles[slot.row] = Value();
    table.props.clear_row(slot.row);
    table.free_rows.push_back(slot.row);
    slot.table = kNoIndex;
    slot.row = free_node_head_;
    free_node_head_ = n;
    --live_nodes_;
    return true;
}

// Moves the id, title and every present property cell to a new row in the target table, then frees
// the old row; giving the node its current type does nothing.
void DirGraph::set_node_type(NodeIndex n, NameId type) {
    if (!is_live(n)) throw InternalFailure("set_node_type on a vacant node slot");
    const uint32_t to = ensure_node_table(type);
    const uint32_t from = nodes_[n].table;
    if (to == from) return;
    renew_rows_stamp();
    // Both tables exist before take_row, so references into node_tables_ stay valid.
    NodeTable& old_table = node_tables_[from];
    const uint32_t old_row = nodes_[n].row;
    Value id = std::move(old_table.ids[old_row]);
    Value title = std::move(old_table.titles[old_row]);
    const uint32_t new_row = take_row(node_tables_[to], n, std::move(id), std::move(title));
    NodeTable& source = node_tables_[from];
    NodeTable& target = node_tables_[to];
    for (size_t c = 0; c < source.props.column_count(); ++c) {
        Value& cell = source.props.mutable_column(c)[old_row];
        // Absent cells are skipped, and each moved cell is set absent so the freed row holds
        // nothing when take_row reuses it.
        if (!cell.is_absent()) {
            target.props.set(new_row, source.props.column_name(c), std::move(cell));
            cell = Value::absent();
        }
    }
    source.row_node[old_row] = kNoIndex;
    source.ids[old_row] = Value();
    source.titles[old_row] = Value();
    source.free_rows.push_back(old_row);
    nodes_[n].table = to;
    nodes_[n].row = new_row;
    // The id indexes of both types are built again when next asked.
    drop_id_index(source.type_name);
    drop_id_index(type);
}

NodeData DirGraph::node_data(NodeIndex n) const {
    NodeData data{node_id(n), node_title(n), node_type_name(n), {}};
    for_each_node_property(
        n, [&](NameId key, const Value& value) { data.properties.emplace_back(name(key), value); });
    return data;
}

// Both ends are checked before any table or slot is touched, so a failed call changes nothing. The
// property row comes from the type's free rows when there is one, and the edge slot from the free
// list threaded through next_out.
EdgeIndex DirGraph::add_edge(NodeIndex source, NodeIndex target, NameId type) {
    if (!is_live(source) || !is_live(target)) {
        throw InternalFailure("an edge must join two live nodes");
    }
    const uint32_t t = ensure_edge_table(type);
    EdgeTable& table = edge_tables_[t];
    uint32_t row;
    if (!table.free_rows.empty()) {
        row = table.free_rows.back();
        table.free_rows.pop_back();
    } else {
        row = static_cast<uint32_t>(table.props.row_count());
        table.props.resize_rows(row + 1);
    }
    EdgeIndex e;
    if (free_edge_head_ != kNoIndex) {
        e = free_edge_head_;
        free_edge_head_ = edges_[e].next_out;
    } else {
        if (edges_.size() >= kNoIndex) throw InternalFailure("edge index space exhausted");
        edges_.emplace_back();
        e = static_cast<EdgeIndex>(edges_.size() - 1);
    }
    EdgeSlot& slot = edges_[e];
    slot.source = source;
    slot.target = target;
    slot.table = t;
    slot.row = row;
    link_edge(e);
    ++live_edges_;
    return e;
}

EdgeIndex DirGraph::add_edge(NodeIndex source, NodeIndex target, const EdgeData& data) {
    const EdgeIndex e = add_edge(source, target, intern(data.connection_type));
    for (const auto& [key, value] : data.properties) set_edge_property(e, intern(key), value);
    return e;
}

// Pushing onto both heads keeps each list newest first. lists_follow_edge_index_ stays true only
// while each linked index is at or above linked_bound_: after linking 0, 1, 2 the bound is 3, and
// relinking a reused slot 1 clears the flag, which nothing here sets back.
void DirGraph::link_edge(EdgeIndex e) {
    EdgeSlot& slot = edges_[e];
    ++edge_version_;
    if (e < linked_bound_) {
        lists_follow_edge_index_ = false;
    } else {
        linked_bound_ = uint64_t(e) + 1;
    }
    NodeSlot& source = nodes_[slot.source];
    slot.prev_out = kNoIndex;
    slot.next_out = source.out_head;
    if (source.out_head != kNoIndex) edges_[source.out_head].prev_out = e;
    source.out_head = e;
    NodeSlot& target = nodes_[slot.target];
    slot.prev_in = kNoIndex;
    slot.next_in = target.in_head;
    if (target.in_head != kNoIndex) edges_[target.in_head].prev_in = e;
    target.in_head = e;
}

// Constant-time removal from both lists: a neighbour's link is bridged, or when e heads a list the
// node's head moves to e's successor. e's own links are left as they were.
void DirGraph::unlink_edge(EdgeIndex e) {
    const EdgeSlot& slot = edges_[e];
    ++edge_version_;
    if (slot.prev_out != kNoIndex) {
        edges_[slot.prev_out].next_out = slot.next_out;
    } else {
        nodes_[slot.source].out_head = slot.next_out;
    }
    if (slot.next_out != kNoIndex) edges_[slot.next_out].prev_out = slot.prev_out;
    if (slot.prev_in != kNoIndex) {
        edges_[slot.prev_in].next_in = slot.next_in;
    } else {
        nodes_[slot.target].in_head = slot.next_in;
    }
    if (slot.next_in != kNoIndex) edges_[slot.next_in].prev_in = slot.prev_in;
}

// The slot is reset to EdgeSlot{} before joining the free list through next_out; vacuum and
// rebuild_connection_types tell vacant edge slots by a source of kNoIndex.
bool DirGraph::remove_edge(EdgeIndex e) {
    if (!is_live_edge(e)) return false;
    unlink_edge(e);
    EdgeSlot& slot = edges_[e];
    EdgeTable& table = edge_tables_[slot.table];
    table.props.clear_row(slot.row);
    table.free_rows.push_back(slot.row);
    slot = EdgeSlot{};
    slot.next_out = free_edge_head_;
    free_edge_head_ = e;
    --live_edges_;
    return true;
}

EdgeData DirGraph::edge_data(EdgeIndex e) const {
    EdgeData data{edge_type_name(e), {}};
    for_each_edge_property(
        e, [&](NameId key, const Value& value) { data.properties.emplace_back(name(key), value); });
    return data;
}

// Nodes are restored before edges because edges refer to node indices; vacant node positions are
// gathered and handed to place_restored_nodes, vacant edge entries keep a slot of their own, and
// every edge is linked in one step at the end.
void DirGraph::rebuild_storage(std::vector<std::optional<NodeData>> nodes,
                               std::vector<std::optional<StoredEdge>> edges) {
    renew_rows_stamp();
    clear_storage();
    type_indices_.clear();
    list_removals_.clear();
    std::vector<NodeIndex> vacant;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) {
            vacant.push_back(static_cast<NodeIndex>(i));
            continue;
        }
        NodeData& data = *nodes[i];
        const NodeIndex n =
            append_restored_node(intern(data.node_type), std::move(data.id), std::move(data.title));
        for (auto& [key, value] : data.properties) {
            set_node_property(n, intern(key), std::move(value));
        }
    }
    place_restored_nodes(vacant);
    for (auto& stored : edges) {
        if (!stored) {
            append_vacant_edge_slot();
            continue;
        }
        const EdgeIndex e = append_restored_edge(stored->source, stored->target,
                                                 intern(stored->data.connection_type));
        for (auto& [key, value] : stored->data.properties) {
            set_edge_property(e, intern(key), std::move(value));
        }
    }
    link_restored_edges();
}

// Lists are rebuilt in ascending slot order, so removals still pending against the old lists are
// dropped with them.
void DirGraph::rebuild_type_indices() {
    renew_rows_stamp();
    type_indices_.clear();
    list_removals_.clear();
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].table == kNoIndex) continue;
        type_indices_[node_tables_[nodes_[i].table].type_name].push_back(static_cast<NodeIndex>(i));
    }
}

// Only live edges count, so a type whose edges were all removed is no longer known after this.
void DirGraph::rebuild_connection_types() {
    connection_types_.clear();
    for (const EdgeSlot& slot : edges_) {
        if (slot.source != kNoIndex) connection_types_.insert(edge_tables_[slot.table].type_name);
    }
}

// A type named in the metadata counts even when it has no nodes.
bool DirGraph::has_node_type(std::string_view type) const {
    if (node_type_metadata_.contains(std::string(type))) return true;
    auto id = find_name(type);
    return id && type_indices_.contains(*id);
}

// Types with node lists come first, then types known only from metadata; `seen` keeps a type that
// appears in both from being listed twice.
std::vector<std::string> DirGraph::get_node_types() const {
    std::vector<std::string> types;
    HashSet<std::string> seen;
    for (const auto& [type, list] : type_indices_) {
        if (seen.insert(name(type)).second) types.push_back(name(type));
    }
    for (const auto& [type, entries] : node_type_metadata_) {
        if (seen.insert(type).second) types.push_back(type);
    }
    return types;
}

// The metadata is consulted only while no connection type is known from edges; after that only the
// edge-derived set decides.
bool DirGraph::has_connection_type(std::string_view type) const {
    if (connection_types_.empty()) return connection_type_metadata_.contains(std::string(type));
    auto id = find_name(type);
    return id && connection_types_.contains(*id);
}

void DirGraph::update_node_type_metadata(const std::string& node_type, const TypeNameMap& entries) {
    merge_type_names(node_type_metadata_[node_type], entries);
}

void DirGraph::upsert_connection_type_info(const std::string& connection_type,
                                           const std::string& source_type,
                                           const std::string& target_type,
                                           const TypeNameMap& property_types) {
    ConnectionTypeInfo& info = connection_type_metadata_[connection_type];
    info.source_type = source_type;
    info.target_type = target_type;
    merge_type_names(info.property_types, property_types);
}

// Returns an empty map when there is no gap below node_bound, trailing vacant slots alone
// included. Otherwise live nodes are renumbered in slot order, so live slots 0, 2, 5 become 0, 1,
// 2, edges are copied in slot order with remapped ends and without vacant slots, and the map
// returned is old index to new.
HashMap<NodeIndex, NodeIndex> DirGraph::vacuum() {
    renew_rows_stamp();
    HashMap<NodeIndex, NodeIndex> remap;
    if (live_nodes_ == node_bound()) return remap;
    remap.reserve(live_nodes_);

    std::vector<std::optional<NodeData>> nodes;
    nodes.reserve(live_nodes_);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].table == kNoIndex) continue;
        remap.emplace(static_cast<NodeIndex>(i), static_cast<NodeIndex>(nodes.size()));
        nodes.emplace_back(node_data(static_cast<NodeIndex>(i)));
    }
    std::vector<std::optional<StoredEdge>> edges;
    edges.reserve(live_edges_);
    for (size_t e = 0; e < edges_.size(); ++e) {
        if (edges_[e].source == kNoIndex) continue;
        const auto index = static_cast<EdgeIndex>(e);
        edges.emplace_back(
            StoredEdge{remap.at(edges_[e].source), remap.at(edges_[e].target), edge_data(index)});
    }
    rebuild_storage(std::move(nodes), std::move(edges));
    reindex();
    return remap;
}

// Id indices are dropped and built again when next asked; the index keys are copied out first so
// the loops do not iterate maps that create_index and create_composite_index may change.
void DirGraph::reindex(IndexBuild how) {
    renew_rows_stamp();
    rebuild_type_indices();
    id_indices_.clear();
    // Refilled from the live edges so that connection types that exist stay known.
    rebuild_connection_types();
    std::vector<PropertyIndexKey> property_keys;
    for (const auto& entry : property_indices_) property_keys.push_back(entry.first);
    for (const auto& key : property_keys) create_index(key.node_type, key.property, how);
    std::vector<CompositeIndexKey> composite_keys;
    for (const auto& entry : composite_indices_) composite_keys.push_back(entry.first);
    for (const auto& key : composite_keys) {
        create_composite_index(key.node_type, key.properties, how);
    }
}

}  // namespace tw
