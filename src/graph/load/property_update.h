// Writing one property onto many nodes in one batch: the path every caller
// takes that stores given or computed values on existing nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

// What a write under a name changes on a node. Read-outs and Cypher give
// "title" (and Cypher "name") the node's own title, so a write under them
// changes the title as Cypher's SET does: "name" the title and the property
// "name", "title" the title alone.
enum class WrittenField : uint8_t { Property, Title, TitleAndProperty };

// The field a write under `property` changes. "id" and the names that read
// as the node's own type ("type", "node_type", "label") are refused with a
// value_error naming them: the id and the type never change, and a property
// stored under one of those names would show in no read that names it.
WrittenField written_field(const std::string& property);
// Refuses as written_field() does. Callers that write computed or given
// values check their names before any other work, so that a refused name
// changes nothing (no store copy, no report, no selection reset).
inline void check_writable(const std::string& property) {
    static_cast<void>(written_field(property));
}

// A node index (none: a group without a parent node, passed over) and the
// value to store on it.
using PropertyUpdates = std::vector<std::pair<std::optional<NodeIndex>, Value>>;

// Sets `property` on the live node of each entry, in order (a node listed
// twice keeps the later value; Null is stored, not removed), records the
// property's type for every node type touched, and keeps the property and
// composite indexes current; "title" and "name" write the title as
// written_field() says, and a refused name fails before anything is written.
// Stale indices are reported, not fatal. Returns the report without adding
// it to any history; value_error "No nodes to update" when `updates` is empty.
NodeOperationReport update_node_properties(DirGraph& graph, const PropertyUpdates& updates,
                                           const std::string& property);

}  // namespace tw
