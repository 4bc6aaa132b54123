// A one-off map of one node type's ids and titles to node indices, built by a
// single pass over the store. It is a snapshot: later writes do not reach it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/store/dir_graph.h"

namespace tw {

struct TypeLookup {
    std::string node_type;
    ValueMap<NodeIndex> by_id;
    ValueMap<NodeIndex> by_title;

    // Fails with "Node type cannot be empty"; an unknown type gives empty
    // maps. On equal keys the node in the higher slot wins.
    static TypeLookup build(const DirGraph& graph, std::string_view node_type);
    // The same without `by_title`, for loaders that resolve ids only.
    static TypeLookup build_ids(const DirGraph& graph, std::string_view node_type);

    // An Int64 id in the unsigned 32-bit range also finds a UniqueId id and
    // the reverse; no other coercion.
    std::optional<NodeIndex> find_by_id(const Value& id) const;
    // What build(graph, node_type).find_by_id(id) answers, from one pass over
    // the type's rows without building the maps: for a single lookup.
    static std::optional<NodeIndex> scan_for_id(const DirGraph& graph, std::string_view node_type,
                                                const Value& id);
    // Int64 n (0 <= n < 2^32) for UniqueId n and the reverse: the one other
    // form find_by_id tries; nothing for other ids.
    static std::optional<Value> other_integer_form(const Value& id);
    // The same for several ids in one pass; found[i] answers ids[i].
    static void scan_for_ids(const DirGraph& graph, std::string_view node_type,
                             std::span<const Value> ids, std::span<std::optional<NodeIndex>> found);
    std::optional<NodeIndex> find_by_title(const Value& title) const;

    // For loaders that add the nodes they create: the entry `find_by_id`
    // finds for `id` (second: true), or a new entry under `id` holding
    // kNoIndex for the caller to fill (second: false). The pointer is valid
    // until the next insertion.
    std::pair<NodeIndex*, bool> find_or_add_id(const Value& id);

  private:
    static TypeLookup build(const DirGraph& graph, std::string_view node_type, bool titles);
    void note_id_kind(const Value& id) noexcept;

    // A probe under the other integer kind can only hit when keys of that
    // kind exist (tracked for the keys added by build and find_or_add_id);
    // most loads have ids of one kind and skip it.
    bool has_int64_ids_ = false;
    bool has_unique_ids_ = false;
};

}  // namespace tw
