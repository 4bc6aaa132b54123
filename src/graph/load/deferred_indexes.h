// The indexes on one written property that are cheaper to build again after
// a batch of writes than to keep current node by node. Kept node by node, a
// property index costs a probe and a scan of the list under the node's old
// value, and a composite index a pass over all its entries (the node's old
// combination is not known there); a rebuild costs one pass over the type's
// nodes. While the batch runs these indexes are out of the store, so its
// writes leave them alone; `rebuild` puts them back, also after a failure.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/store/dir_graph.h"

namespace tw {

class DeferredIndexes {
  public:
    // Takes the indexes on (type, property) out of the store when about
    // `entries` writes to that type make a rebuild the cheaper way.
    void detach(DirGraph& graph, NameId type, NameId property, uint64_t entries);
    // Builds every detached index again from the nodes as they are now.
    void rebuild(DirGraph& graph);

  private:
    std::vector<PropertyIndexKey> property_keys_;
    std::vector<CompositeIndexKey> composite_keys_;
};

}  // namespace tw
