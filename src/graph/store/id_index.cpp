// Id indices and the lookup of a node by (type, id).
#include "datatypes/id_key.h"
#include "graph/store/dir_graph.h"

namespace tw {

void DirGraph::build_id_index(NameId node_type) {
    if (id_indices.contains(node_type)) return;
    IdIndex index;
    auto list = type_indices.find(node_type);
    if (list != type_indices.end()) {
        index.reserve(list->second.size());
        for (NodeIndex n : list->second) {
            if (is_live(n)) index.insert_or_assign(node_id(n), n);
        }
    }
    id_indices.emplace(node_type, std::move(index));
}

std::optional<NodeIndex> DirGraph::get_node_by_id(NameId node_type, const Value& id) {
    build_id_index(node_type);
    return lookup_by_id(node_type, id);
}

namespace {

std::optional<NodeIndex> probe(const IdIndex& index, const Value& key) {
    auto found = index.find(key);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::optional<NodeIndex> DirGraph::lookup_by_id(NameId node_type, const Value& id) const {
    auto indexed = id_indices.find(node_type);
    if (indexed != id_indices.end()) {
        const IdIndex& index = indexed->second;
        if (auto hit = probe(index, id)) return hit;
        const std::optional<Value> whole = whole_float_as_integer_id(id);
        if (whole) {
            if (auto hit = probe(index, *whole)) return hit;
        }
        if (auto other = id_in_other_integer_kind(whole ? *whole : id)) {
            if (auto hit = probe(index, *other)) return hit;
        }
    }
    auto list = type_indices.find(node_type);
    if (list == type_indices.end()) return std::nullopt;
    for (NodeIndex n : list->second) {
        if (is_live(n) && ids_equal(node_id(n), id)) return n;
    }
    return std::nullopt;
}

}  // namespace tw
