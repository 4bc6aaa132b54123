/*
 * Decides whether a load probes few enough ids to use a type's id index, and looks ids up there
 * under both integer kinds.
 */
#include "graph/load/load_id_index.h"

#include "datatypes/id_key.h"

namespace tw {

bool few_probes_for_type(const DirGraph& graph, NameId type, size_t probes) {
    const auto t = graph.find_node_table(type);
    if (!t) return false;
    const NodeTable& table = graph.node_table(*t);
    const size_t live = table.row_node.size() - table.free_rows.size();
    // Example: 1000 live nodes and 249 probes give 996 < 1000, so true; 250 probes give false.
    return uint64_t(probes) * 4 < live;
}

std::optional<NodeIndex> find_load_id(const IdIndex& index, const Value& id) {
    auto found = index.find(id);
    if (found != index.end()) return found->second;
    if (auto other = id_in_other_integer_kind(id)) {
        found = index.find(*other);
        if (found != index.end()) return found->second;
    }
    return std::nullopt;
}

}  // namespace tw
