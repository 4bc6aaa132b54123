// Reading the current selection out: which nodes a read-out sees, how they
// are grouped under their parents, and how those groups are titled and keyed.
//
// Collectors hold node and edge indices rather than copies of the records:
// every read-out converts its result while it still holds the store, so the
// indices cannot go stale between collecting and converting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"
#include "graph/store/ids.h"

namespace tw {

inline constexpr std::string_view kRootTitle = "Root";
inline constexpr std::string_view kUnknownTitle = "Unknown";
inline constexpr std::string_view kDirectLookupTitle = "Direct Lookup";

// An index given from outside names a node only when it fits a node index
// and its slot is occupied; a wider number is never narrowed onto another node.
inline bool names_live_node(const DirGraph& graph, uint64_t index) noexcept {
    return index < kNoIndex && graph.is_live(static_cast<NodeIndex>(index));
}

// Indices given from outside as a set of node indices, to test the nodes
// of a level against; wider numbers name nothing. A list of millions takes
// a second to hash, so its items count as work that Ctrl-C can stop.
HashSet<NodeIndex> node_index_set(std::span<const uint64_t> indices);

// The level read-outs use; nullptr when the selection has no level at all.
const SelectionLevel* current_level(const CurrentSelection& selection) noexcept;
// The level `level_index` (the current one when absent), or nullptr past the last.
const SelectionLevel* level_at(const CurrentSelection& selection,
                               std::optional<size_t> level_index) noexcept;

// Calls fn(node) for each live entry of the level in level order while fn
// returns true.
template <class Fn>
void for_each_live_entry(const DirGraph& graph, const SelectionLevel& level, Fn&& fn) {
    // The entries count as work a chunk at a time: a level can hold millions.
    for (const SelectionGroup& group : level.groups()) {
        const std::vector<NodeIndex>& nodes = group.nodes;
        const bool went_on = for_each_index_counted(
            nodes.size(), [&](uint64_t i) { return !graph.is_live(nodes[i]) || fn(nodes[i]); });
        if (!went_on) return;
    }
}

// The number of live entries of the level, counting no further than `limit`.
size_t count_live_entries(const DirGraph& graph, const SelectionLevel& level,
                          std::optional<uint64_t> limit = std::nullopt);

// Title and parent fields of one retrieval group.
struct GroupHeader {
    std::string parent_title;
    std::optional<NameId> parent_type;
    std::optional<Value> parent_id;
    std::optional<NodeIndex> parent_idx;
};

GroupHeader root_header();
GroupHeader direct_lookup_header();
// "Root" without a parent, "Unknown" for a stale parent (index only) or a
// live parent whose title is not a String, else the parent's title.
GroupHeader level_group_header(const DirGraph& graph, std::optional<NodeIndex> parent);

struct NodeGroup {
    GroupHeader header;
    std::vector<NodeIndex> nodes;  // live nodes only
};

// The groups of the grouped node read-out. With `indices`: one "Direct
// Lookup" group of the live ones, repeats kept. Else under the whole-graph
// rule (whole_graph.h): one "Root" group of every live node in ascending
// index order. Else every group of the level, kept even when it ends empty.
// A source without any live node gives no group. `max_nodes` bounds the
// single group of the first two modes and each level group separately; 0
// keeps no node.
std::vector<NodeGroup> collect_node_groups(const DirGraph& graph, const CurrentSelection& selection,
                                           std::optional<size_t> level_index,
                                           std::optional<std::span<const uint64_t>> indices,
                                           std::optional<uint64_t> max_nodes);

// How the grouped node read-out keys its groups.
enum class GroupKeyKind { Title, Id, Index };
// "id" and "idx" (exactly) key by parent id and parent index; anything else,
// or nothing, by title.
GroupKeyKind group_key_kind(std::optional<std::string_view> parent_type) noexcept;
// The key text before it is made unique: the title ("no_title" when empty),
// the parent id's text ("no_id") or the parent index ("no_idx").
std::string group_key(const GroupHeader& header, GroupKeyKind kind);
// Makes repeated keys distinct: the n-th use of a text becomes "{text}_{n}",
// counting further while the result collides with a key already handed out.
void make_keys_unique(std::vector<std::string>& keys);

// ---- titles and properties ----

// The names "id", "title" and "type", which read-outs give to a node's own
// id, title and type. A property stored under one of them (CREATE writes
// `id` and `title` as properties too, and SET changes only the node's own
// title) is never shown by a read-out of the node: it would replace or
// double the node's own field, or show a value the node's field no longer has.
class NodeFieldNames {
  public:
    explicit NodeFieldNames(const DirGraph& graph);
    bool contains(NameId name) const noexcept {
        return name == id_ || name == title_ || name == type_;
    }
    static bool contains(std::string_view name) noexcept {
        return name == "id" || name == "title" || name == "type";
    }

  private:
    NameId id_;
    NameId title_;
    NameId type_;
};

// One requested field, resolved once per read-out.
struct FieldRef {
    enum class Kind : uint8_t { Title, Id, Property, Missing } kind;
    NameId property = kNoIndex;
};
FieldRef resolve_field(const DirGraph& graph, std::string_view name);
// Null for a stale entry or a missing property.
Value node_property_value(const DirGraph& graph, NodeIndex node, const FieldRef& field);
Value node_property_value(const DirGraph& graph, NodeIndex node, std::string_view name);

struct PropertyGroup {
    std::string title;
    size_t row_count = 0;
    std::vector<Value> values;  // row_count rows of one value per requested field
};

// Per level group: its entries (only those named in `indices` when given),
// the first `max_nodes` of them, stale ones included, each read field by field.
std::vector<PropertyGroup> collect_property_rows(const DirGraph& graph,
                                                 const CurrentSelection& selection,
                                                 std::optional<size_t> level_index,
                                                 std::span<const std::string> names,
                                                 std::optional<std::span<const uint64_t>> indices,
                                                 std::optional<uint64_t> max_nodes);

// ---- connections ----

struct ConnectionEntry {
    EdgeIndex edge;
    NodeIndex other;  // the node at the other end
};

// One selected node with connections: `incoming` entries starting at `first`
// in the shared entry list, then `outgoing` entries; each direction newest first.
struct NodeConnections {
    NodeIndex node;
    uint32_t first;
    uint32_t incoming;
    uint32_t outgoing;
};

struct ConnectionGroup {
    GroupHeader header;
    std::vector<NodeConnections> nodes;  // nodes without any connection left out
};

struct ConnectionGroups {
    std::vector<ConnectionGroup> groups;
    std::vector<ConnectionEntry> entries;
};

// With `indices`: one "Direct Lookup" group of those entries, the level's own
// groups unvisited. Else every group of the level. No whole-store rule.
ConnectionGroups collect_connection_groups(const DirGraph& graph, const CurrentSelection& selection,
                                           std::optional<size_t> level_index,
                                           std::optional<std::span<const uint64_t>> indices);

// ---- data frames ----

inline constexpr uint32_t kNoColumn = kNoIndex;

struct FrameLayout {
    std::vector<NodeIndex> rows;  // live entries in level order
    // Names present on some row, ascending by bytes; none of NodeFieldNames.
    std::vector<NameId> properties;
    // column_of[table][p]: the column of properties[p] in that node table, or kNoColumn.
    std::vector<std::vector<uint32_t>> column_of;
};

FrameLayout frame_layout(const DirGraph& graph, const CurrentSelection& selection);

}  // namespace tw
