// A MATCH of one node pattern, "MATCH (n:Type {...})", that the shortcuts
// at the start of a query run without the pattern matcher's rows: the
// pattern itself, and the nodes it binds in the order MATCH binds them.
#pragma once

#include <span>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// The one node pattern, with a variable, of a MATCH like that; else nullptr.
const NodePattern* single_node_pattern(const Clause& clause);

// The nodes MATCH would bind, in its order: straight from the type's list
// when the pattern only names a type and the list holds exactly that
// type's live nodes in ascending order, else as the matcher finds them.
// `only` (a lookup's nodes, ascending) narrows them to those it lists.
class ScannedNodes {
  public:
    ScannedNodes(const CypherExecutor& executor, const NodePattern& node,
                 const std::vector<NodeIndex>* only = nullptr);

    std::span<const NodeIndex> nodes() const noexcept { return view_; }
    // Keeps the nodes that pass, in order.
    template <class Keep>
    void retain(Keep keep) {
        if (owned_.data() != view_.data()) owned_.assign(view_.begin(), view_.end());
        std::erase_if(owned_, [&](NodeIndex n) { return !keep(n); });
        view_ = owned_;
    }

  private:
    std::vector<NodeIndex> owned_;
    std::span<const NodeIndex> view_;
};

}  // namespace tw::cypher
