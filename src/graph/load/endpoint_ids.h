// One node type's ids mapped to node indices, for resolving the endpoints of
// a connection load: built by one pass over the type's nodes, probed once per
// row.
//
// Ids loaded from integer columns are UniqueIds; a type whose ids all are
// gets a compact integer table (a fraction of the memory of a general map,
// so far fewer cache misses per probe). Any other mix of kinds uses the
// general map.
#pragma once

#include <optional>
#include <string_view>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"
#include "graph/store/type_lookup.h"
#include "graph/store/u64_table.h"

namespace tw {

class EndpointIds {
  public:
    // An unknown type gives an empty map. Among nodes that share an id the
    // one in the highest slot is found.
    static EndpointIds build(const DirGraph& graph, std::string_view node_type);

    // An Int64 id in the unsigned 32-bit range also finds a UniqueId id and
    // the reverse; other kinds must match exactly.
    std::optional<NodeIndex> find(const Value& id) const;

    // Asks for the memory a later find of `id` needs.
    void prefetch(const Value& id) const noexcept {
        if (!general_ && id.kind() == ValueKind::UniqueId) compact_.prefetch(id.as_unique_id());
    }

  private:
    U64Table compact_;                   // UniqueId -> node, when every id is a UniqueId
    std::optional<TypeLookup> general_;  // otherwise
};

}  // namespace tw
