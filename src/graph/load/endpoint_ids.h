// One node type's ids mapped to node indices, for resolving the endpoints of
// a connection load: built by one pass over the type's nodes, probed once per
// row.
//
// Ids loaded from integer columns are UniqueIds; a type whose ids all are
// gets a compact integer table (a fraction of the memory of a general map,
// so far fewer cache misses per probe), or, when the ids fill most of a
// range (the usual 0..n-1 keys), a plain array indexed by id, a quarter of
// that again and one read per probe. Any other mix of kinds uses the
// general map.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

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
    // Answers the same from a type's id index, which must outlive the map and
    // stay unchanged while it is used.
    static EndpointIds through(const IdIndex& index);

    // An Int64 id in the unsigned 32-bit range also finds a UniqueId id and
    // the reverse; other kinds must match exactly.
    std::optional<NodeIndex> find(const Value& id) const;

    // Asks for the memory a later find of `id` needs.
    void prefetch(const Value& id) const noexcept {
        if (general_ || indexed_ || id.kind() != ValueKind::UniqueId) return;
        if (!dense_.empty()) {
            const uint64_t at = uint64_t(id.as_unique_id()) - base_;
            if (at < dense_.size()) __builtin_prefetch(&dense_[at]);
        } else {
            compact_.prefetch(id.as_unique_id());
        }
    }

  private:
    // Every id is a UniqueId: node by id - base_ (kNoIndex for none) when
    // the ids are dense, else by id in compact_.
    std::vector<NodeIndex> dense_;
    uint32_t base_ = 0;
    U64Table compact_;
    std::optional<TypeLookup> general_;  // otherwise
    const IdIndex* indexed_ = nullptr;   // set by `through`: none of the above is built
};

}  // namespace tw
