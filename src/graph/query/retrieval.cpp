/*
 * Reads a selection out for callers: picking a level, listing each group's live nodes under a
 * header built from its parent, reading chosen fields as rows, gathering connections, and laying
 * out the columns of a frame. Every collector starts from level_at, walks the level's groups in
 * order, skips entries whose node is no longer live, stops a group once max_nodes entries are
 * kept, and polls cancellation as it goes. group_key and make_keys_unique turn headers into
 * distinct text keys for the groups.
 */
#include "graph/query/retrieval.h"

#include <algorithm>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_ops.h"
#include "graph/query/whole_graph.h"

namespace tw {

const SelectionLevel* current_level(const CurrentSelection& selection) noexcept {
    return selection.levels.empty() ? nullptr : &selection.levels.back();
}

const SelectionLevel* level_at(const CurrentSelection& selection,
                               std::optional<size_t> level_index) noexcept {
    // No index means the last level; an index past the end gives nullptr, which every caller here
    // turns into an empty result.
    if (!level_index) return current_level(selection);
    return *level_index < selection.levels.size() ? &selection.levels[*level_index] : nullptr;
}

size_t count_live_entries(const DirGraph& graph, const SelectionLevel& level,
                          std::optional<uint64_t> limit) {
    size_t count = 0;
    // The limit is checked before counting, so the result never exceeds it; a limit of 0 gives 0.
    for_each_live_entry(graph, level, [&](NodeIndex) {
        if (limit && count >= *limit) return false;
        ++count;
        return true;
    });
    return count;
}

GroupHeader root_header() {
    return GroupHeader{std::string(kRootTitle), std::nullopt, std::nullopt, std::nullopt};
}

GroupHeader direct_lookup_header() {
    return GroupHeader{std::string(kDirectLookupTitle), std::nullopt, std::nullopt, std::nullopt};
}

GroupHeader level_group_header(const DirGraph& graph, std::optional<NodeIndex> parent) {
    if (!parent) return root_header();
    // Starts as the unknown title with the parent index kept; a stale parent is returned like
    // this.
    GroupHeader header{std::string(kUnknownTitle), std::nullopt, std::nullopt, *parent};
    if (!graph.is_live(*parent)) return header;
    const Value& title = graph.node_title(*parent);
    // Only a String title is copied; a title of any other kind leaves the unknown title in place.
    if (title.kind() == ValueKind::String) header.parent_title = std::string(title.as_string());
    header.parent_type = graph.node_type(*parent);
    header.parent_id = graph.node_id(*parent);
    return header;
}

namespace {

// No max_nodes means no limit; a limit of 0 is reached at once.
bool limit_reached(size_t count, std::optional<uint64_t> max_nodes) noexcept {
    return max_nodes && count >= *max_nodes;
}

// One group from a flat source of candidate indices; none when no candidate
// is live, so that a limit of 0 still tells "nothing there" from "cut to nothing".
template <class Candidates>
void collect_single_group(const DirGraph& graph, const Candidates& candidates, GroupHeader header,
                          std::optional<uint64_t> max_nodes, std::vector<NodeGroup>& out) {
    NodeGroup group{std::move(header), {}};
    bool any_live = false;
    for (uint64_t index : candidates) {
        if (!names_live_node(graph, index)) continue;
        any_live = true;
        // any_live is set before the limit test, so with max_nodes 0 a live candidate still yields
        // one empty group while no live candidate yields no group.
        if (limit_reached(group.nodes.size(), max_nodes)) break;
        // The narrowing cast happens only after names_live_node has accepted the index.
        group.nodes.push_back(static_cast<NodeIndex>(index));
    }
    if (any_live) out.push_back(std::move(group));
}

// Ascending slot indices without materialising them.
struct SlotRange {
    struct iterator {
        uint64_t i;
        uint64_t operator*() const noexcept { return i; }
        iterator& operator++() noexcept {
            ++i;
            return *this;
        }
        bool operator!=(const iterator& other) const noexcept { return i != other.i; }
    };
    // Exclusive end, so the range covers slots 0 to end_slot - 1.
    uint64_t end_slot;
    iterator begin() const noexcept { return {0}; }
    iterator end() const noexcept { return {end_slot}; }
};

}  // namespace

std::vector<NodeGroup> collect_node_groups(const DirGraph& graph, const CurrentSelection& selection,
                                           std::optional<size_t> level_index,
                                           std::optional<std::span<const uint64_t>> indices,
                                           std::optional<uint64_t> max_nodes) {
    std::vector<NodeGroup> groups;
    // Explicit indices take precedence: the level and the whole-graph rule are ignored, and the
    // group is in the indices' order.
    if (indices) {
        collect_single_group(graph, *indices, direct_lookup_header(), max_nodes, groups);
        return groups;
    }
    if (whole_graph_rule_applies(selection)) {
        // Every slot in ascending order, as one root group; stale slots are dropped by
        // collect_single_group.
        collect_single_group(graph, SlotRange{graph.node_slot_count()}, root_header(), max_nodes,
                             groups);
        return groups;
    }
    const SelectionLevel* level = level_at(selection, level_index);
    if (!level) return groups;
    groups.reserve(level->groups().size());
    for (const SelectionGroup& source : level->groups()) {
        NodeGroup group{level_group_header(graph, source.parent), {}};
        // Reserves min(limit, list length), the most this group can keep.
        group.nodes.reserve(max_nodes ? std::min<uint64_t>(*max_nodes, source.nodes.size())
                                      : source.nodes.size());
        for_each_index_counted(source.nodes.size(), [&](uint64_t i) {
            // Unlike collect_single_group, a group is emitted even when it keeps nothing, so the
            // output has one group per level group.
            if (limit_reached(group.nodes.size(), max_nodes)) return false;
            if (graph.is_live(source.nodes[i])) group.nodes.push_back(source.nodes[i]);
            return true;
        });
        groups.push_back(std::move(group));
    }
    return groups;
}

GroupKeyKind group_key_kind(std::optional<std::string_view> parent_type) noexcept {
    // Only "id" and "idx" choose another key; any other text or nullopt falls back to the title.
    if (parent_type == "id") return GroupKeyKind::Id;
    if (parent_type == "idx") return GroupKeyKind::Index;
    return GroupKeyKind::Title;
}

std::string group_key(const GroupHeader& header, GroupKeyKind kind) {
    switch (kind) {
        case GroupKeyKind::Id:
            return header.parent_id ? value_key_text(*header.parent_id) : std::string("no_id");
        case GroupKeyKind::Index:
            return header.parent_idx ? std::to_string(*header.parent_idx) : std::string("no_idx");
        case GroupKeyKind::Title:
            break;
    }
    // An empty title becomes "no_title", which make_keys_unique then suffixes if it repeats.
    return header.parent_title.empty() ? std::string("no_title") : header.parent_title;
}

void make_keys_unique(std::vector<std::string>& keys) {
    if (keys.size() < 2) return;
    // uses remembers the last suffix tried per text, so later duplicates start past it instead of
    // retrying from 2.
    HashMap<std::string, size_t> uses;  // text -> suffix last tried for it
    HashSet<std::string> taken;
    uses.reserve(keys.size());
    taken.reserve(keys.size());
    for (std::string& key : keys) {
        size_t& n = uses[key];
        ++n;
        // A text's first use is kept unless an earlier generated key already took it;
        // ["a","a","a_2","a"] becomes ["a","a_2","a_2_2","a_3"].
        if (n == 1 && !taken.contains(key)) {
            taken.insert(key);
            continue;
        }
        // n is 1 here only when the text itself was taken by a generated key, so suffixes start at
        // 2.
        if (n == 1) n = 2;
        std::string candidate = key + "_" + std::to_string(n);
        while (taken.contains(candidate)) candidate = key + "_" + std::to_string(++n);
        taken.insert(candidate);
        key = std::move(candidate);
    }
}

// A name the graph lacks becomes kNoIndex, which no column name equals.
NodeFieldNames::NodeFieldNames(const DirGraph& graph)
    : id_(graph.find_name("id").value_or(kNoIndex)),
      title_(graph.find_name("title").value_or(kNoIndex)),
      type_(graph.find_name("type").value_or(kNoIndex)) {}

FieldRef resolve_field(const DirGraph& graph, std::string_view name) {
    // title and id are checked before the property names, so a property called title or id is
    // never reached here; an unknown name gives Missing and reads as Null for every node.
    if (name == "title") return {FieldRef::Kind::Title};
    if (name == "id") return {FieldRef::Kind::Id};
    if (auto id = graph.find_name(name)) return {FieldRef::Kind::Property, *id};
    return {FieldRef::Kind::Missing};
}

Value node_property_value(const DirGraph& graph, NodeIndex node, const FieldRef& field) {
    // A stale or out-of-range node reads as Null for every field.
    if (!graph.is_live(node)) return Value::null();
    switch (field.kind) {
        case FieldRef::Kind::Title:
            return graph.node_title(node);
        case FieldRef::Kind::Id:
            return graph.node_id(node);
        case FieldRef::Kind::Property: {
            const Value* value = graph.node_property(node, field.property);
            return value ? *value : Value::null();
        }
        case FieldRef::Kind::Missing:
            break;
    }
    return Value::null();
}

Value node_property_value(const DirGraph& graph, NodeIndex node, std::string_view name) {
    return node_property_value(graph, node, resolve_field(graph, name));
}

HashSet<NodeIndex> node_index_set(std::span<const uint64_t> indices) {
    HashSet<NodeIndex> set;
    set.reserve(indices.size());
    for (uint64_t index : indices) {
        poll_cancellation();
        // Values at or above kNoIndex are dropped, so the cast cannot wrap.
        if (index < kNoIndex) set.insert(static_cast<NodeIndex>(index));
    }
    return set;
}

std::vector<PropertyGroup> collect_property_rows(const DirGraph& graph,
                                                 const CurrentSelection& selection,
                                                 std::optional<size_t> level_index,
                                                 std::span<const std::string> names,
                                                 std::optional<std::span<const uint64_t>> indices,
                                                 std::optional<uint64_t> max_nodes) {
    std::vector<PropertyGroup> groups;
    const SelectionLevel* level = level_at(selection, level_index);
    if (!level) return groups;
    std::vector<FieldRef> fields;
    fields.reserve(names.size());
    for (const std::string& name : names) fields.push_back(resolve_field(graph, name));
    std::optional<HashSet<NodeIndex>> wanted;
    // Here the indices only filter the level's entries, keeping level order, rather than replacing
    // the level as in collect_node_groups.
    if (indices) wanted = node_index_set(*indices);

    groups.reserve(level->groups().size());
    for (const SelectionGroup& source : level->groups()) {
        // Only the parent's title is kept from the header.
        PropertyGroup group{level_group_header(graph, source.parent).parent_title, 0, {}};
        for_each_index_counted(source.nodes.size(), [&](uint64_t i) {
            // The limit counts rows kept, not entries visited, so filtered-out entries do not use
            // it up.
            if (limit_reached(group.row_count, max_nodes)) return false;
            const NodeIndex n = source.nodes[i];
            // Entries are not checked for liveness; a stale entry becomes a row of Nulls through
            // node_property_value.
            if (wanted && !wanted->contains(n)) return true;
            ++group.row_count;
            for (const FieldRef& field : fields) {
                // Values are stored flat, row after row, each row with one value per requested
                // name in names order.
                group.values.push_back(node_property_value(graph, n, field));
            }
            return true;
        });
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace {

void collect_node_connections(const DirGraph& graph, NodeIndex n, ConnectionGroup& group,
                              std::vector<ConnectionEntry>& entries) {
    // All nodes share the one entries vector; each node records where its run starts, incoming
    // connections first, then outgoing.
    NodeConnections node{n, static_cast<uint32_t>(entries.size()), 0, 0};
    for (EdgeIndex e = graph.first_in(n); e != kNoIndex; e = graph.next_in(e)) {
        const NodeIndex source = graph.edge_source(e);
        if (!graph.is_live(source)) continue;
        entries.push_back({e, source});
        ++node.incoming;
    }
    for (EdgeIndex e = graph.first_out(n); e != kNoIndex; e = graph.next_out(e)) {
        const NodeIndex target = graph.edge_target(e);
        if (!graph.is_live(target)) continue;
        entries.push_back({e, target});
        ++node.outgoing;
    }
    // A node without live neighbours pushes no entries and is left out of the group.
    if (node.incoming + node.outgoing > 0) group.nodes.push_back(node);
    // The node and each connection looked at count as work that Ctrl-C can stop.
    poll_cancellation(uint64_t(1) + node.incoming + node.outgoing);
}

}  // namespace

ConnectionGroups collect_connection_groups(const DirGraph& graph, const CurrentSelection& selection,
                                           std::optional<size_t> level_index,
                                           std::optional<std::span<const uint64_t>> indices) {
    ConnectionGroups result;
    const SelectionLevel* level = level_at(selection, level_index);
    // Even a direct lookup needs a level, so an empty selection gives no groups.
    if (!level) return result;
    if (indices) {
        // The direct lookup group is pushed even when no index names a live node.
        ConnectionGroup group{direct_lookup_header(), {}};
        for (uint64_t index : *indices) {
            if (names_live_node(graph, index)) {
                collect_node_connections(graph, static_cast<NodeIndex>(index), group,
                                         result.entries);
            }
        }
        result.groups.push_back(std::move(group));
        return result;
    }
    result.groups.reserve(level->groups().size());
    for (const SelectionGroup& source : level->groups()) {
        ConnectionGroup group{level_group_header(graph, source.parent), {}};
        for (NodeIndex n : source.nodes) {
            if (graph.is_live(n)) collect_node_connections(graph, n, group, result.entries);
        }
        result.groups.push_back(std::move(group));
    }
    return result;
}

FrameLayout frame_layout(const DirGraph& graph, const CurrentSelection& selection) {
    FrameLayout layout;
    const SelectionLevel* level = current_level(selection);
    if (!level) return layout;
    // Reserves for the level's entry count, an upper bound since stale entries are skipped.
    layout.rows.reserve(level->node_count());

    // Which columns of each node table hold a value on some row; a table
    // whose columns are all seen needs no further looking.
    const size_t table_count = graph.node_table_count();
    std::vector<std::vector<char>> seen(table_count);
    // SIZE_MAX marks a table no row has reached yet; afterwards the entry counts its columns still
    // without a value.
    std::vector<size_t> unseen(table_count, SIZE_MAX);
    for (const SelectionGroup& group : level->groups()) {
        for_each_index_counted(group.nodes.size(), [&](uint64_t i) {
            const NodeIndex n = group.nodes[i];
            if (!graph.is_live(n)) return true;
            layout.rows.push_back(n);
            const uint32_t t = graph.node_table_index(n);
            const PropertyColumns& props = graph.node_table(t).props;
            if (unseen[t] == SIZE_MAX) {
                seen[t].assign(props.column_count(), 0);
                unseen[t] = props.column_count();
            }
            // Once all a table's columns are seen, further rows of it only add their node to rows.
            if (unseen[t] == 0) return true;
            const uint32_t row = graph.node_row(n);
            for (size_t c = 0; c < props.column_count(); ++c) {
                // Absent cells do not count; a column becomes seen on its first present value.
                if (!seen[t][c] && !props.column(c)[row].is_absent()) {
                    seen[t][c] = 1;
                    --unseen[t];
                }
            }
            return true;
        });
    }

    // The node's own id, title and type have columns of their own.
    const NodeFieldNames own_fields(graph);
    HashSet<NameId> added;
    for (size_t t = 0; t < table_count; ++t) {
        const PropertyColumns& props = graph.node_table(static_cast<uint32_t>(t)).props;
        for (size_t c = 0; c < seen[t].size(); ++c) {
            // The own fields are left out, and added keeps a name found in several tables to one
            // entry.
            if (seen[t][c] && !own_fields.contains(props.column_name(c)) &&
                added.insert(props.column_name(c)).second) {
                layout.properties.push_back(props.column_name(c));
            }
        }
    }
    // Sorted by name text, not by NameId, so the column order follows the alphabet.
    std::sort(layout.properties.begin(), layout.properties.end(),
              [&](NameId a, NameId b) { return graph.name(a) < graph.name(b); });

    layout.column_of.resize(table_count);
    for (size_t t = 0; t < table_count; ++t) {
        // A table with no row in the level keeps an empty column_of entry.
        if (unseen[t] == SIZE_MAX) continue;  // no row of this table
        const PropertyColumns& props = graph.node_table(static_cast<uint32_t>(t)).props;
        auto& columns = layout.column_of[t];
        columns.reserve(layout.properties.size());
        for (NameId name : layout.properties) {
            auto c = props.find_column(name);
            // kNoColumn marks a property this table has no column for; columns follow
            // layout.properties order.
            columns.push_back(c ? static_cast<uint32_t>(*c) : kNoColumn);
        }
    }
    return layout;
}

}  // namespace tw
