// Resolving a load's ids through the store's id index of a node type instead
// of a one-off snapshot of the type.
//
// A snapshot (TypeLookup, EndpointIds) costs one pass over the whole type on
// every load, which a load of a handful of rows into a large type cannot
// earn. The id index is built once and every writer keeps it current, so a
// load that goes through it costs only its own rows.
#pragma once

#include <cstddef>
#include <optional>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Whether a load about to look up `probes` ids of `type` costs less through
// the type's id index (built when missing) than through a snapshot: when the
// probes are few next to the type's nodes. A type without nodes never needs
// either.
bool few_probes_for_type(const DirGraph& graph, NameId type, size_t probes);

// What a snapshot of the type answers for `id` (TypeLookup::find_by_id): the
// node filed under the id itself, else under its other integer kind (Int64 n
// for UniqueId n and the reverse); no Float64 coercion. No writer gives two
// nodes of one type one id (a load updates the node it finds, CREATE refuses
// a taken id), so the snapshot's rule for equal ids, the higher slot, and the
// index's, the later in the type's list, never part.
std::optional<NodeIndex> find_load_id(const IdIndex& index, const Value& id);

}  // namespace tw
