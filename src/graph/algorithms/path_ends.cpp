#include "graph/algorithms/path_ends.h"

#include <optional>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "graph/store/type_lookup.h"

namespace tw {
namespace {

// The type scan's answer read from the type's id index, when the index can
// give it: the index must hold one entry per live node of the type (so no
// two of them share an id) and the entry found must name a live node of
// the type carrying that id. Nothing when the scan has to decide.
std::optional<std::optional<NodeIndex>> scan_answer_from_index(const DirGraph& graph,
                                                               const std::string& node_type,
                                                               const Value& id) {
    const auto type = graph.find_name(node_type);
    if (!type) return std::nullopt;
    const IdIndex* index = graph.built_id_index(*type);
    const auto table = graph.find_node_table(*type);
    if (!index || !table) return std::nullopt;
    const NodeTable& rows = graph.node_table(*table);
    if (index->size() != rows.row_node.size() - rows.free_rows.size()) return std::nullopt;
    auto verified = [&](const Value& key) -> std::optional<NodeIndex> {
        const auto found = index->find(key);
        if (found == index->end()) return std::nullopt;
        const NodeIndex n = found->second;
        if (graph.is_live(n) && graph.node_type(n) == *type && graph.node_id(n).eq(key)) return n;
        return std::nullopt;
    };
    // The id itself, else the same integer under the other integer kind;
    // a miss of both is left to the scan.
    if (auto hit = verified(id)) return hit;
    if (auto other = TypeLookup::other_integer_form(id)) {
        if (auto hit = verified(*other)) return hit;
    }
    return std::nullopt;
}

std::optional<NodeIndex> find_node(const DirGraph& graph, const std::string& node_type,
                                   const LookupId& id, IdRoute route) {
    if (route == IdRoute::TypeScan) {
        // Checked before the id, so an empty type fails even for an id
        // that could find nothing.
        if (node_type.empty()) throw value_error("Node type cannot be empty");
        if (!id.findable) return std::nullopt;
        if (auto answer = scan_answer_from_index(graph, node_type, id.value)) return *answer;
        return TypeLookup::scan_for_id(graph, node_type, id.value);
    }
    if (!id.findable) return std::nullopt;
    const auto type = graph.find_name(node_type);
    if (!type) return std::nullopt;
    return graph.lookup_by_id(*type, id.value);
}

[[noreturn]] void fail_not_found(const char* role, const LookupId& id,
                                 const std::string& node_type) {
    throw value_error(std::string(role) + " with id " + debug_text(id.value) +
                      " not found in type '" + node_type + "'");
}

}  // namespace

NodePair find_path_ends(const DirGraph& graph, const NodeKey& source, const NodeKey& target,
                        IdRoute route) {
    // Both ends of one type come from one scan; its answers are those of
    // two, and the checks keep their order.
    if (route == IdRoute::TypeScan && source.node_type == target.node_type &&
        !source.node_type.empty() && source.id.findable && target.id.findable &&
        !graph.built_id_index(graph.find_name(source.node_type).value_or(kNoIndex))) {
        const Value ids[] = {source.id.value, target.id.value};
        std::optional<NodeIndex> found[2];
        TypeLookup::scan_for_ids(graph, source.node_type, ids, found);
        if (!found[0]) fail_not_found("Source node", source.id, source.node_type);
        if (!found[1]) fail_not_found("Target node", target.id, target.node_type);
        return {*found[0], *found[1]};
    }
    const auto from = find_node(graph, source.node_type, source.id, route);
    if (!from) fail_not_found("Source node", source.id, source.node_type);
    const auto to = find_node(graph, target.node_type, target.id, route);
    if (!to) fail_not_found("Target node", target.id, target.node_type);
    return {*from, *to};
}

std::vector<NodePair> find_pair_ends(const DirGraph& graph, const std::string& node_type,
                                     std::span<const std::pair<LookupId, LookupId>> pairs) {
    // All the ids in one lookup: without an id index, one pass over the
    // type's nodes instead of one per id.
    std::vector<Value> ids;
    ids.reserve(2 * pairs.size());
    for (const auto& [source, target] : pairs) {
        if (source.findable) ids.push_back(source.value);
        if (target.findable) ids.push_back(target.value);
    }
    std::vector<std::optional<NodeIndex>> found(ids.size());
    if (const auto type = graph.find_name(node_type)) graph.lookup_by_ids(*type, ids, found);
    size_t next = 0;
    auto node_of = [&](const LookupId& id) {
        const std::optional<NodeIndex> n = id.findable ? found[next++] : std::nullopt;
        if (!n) fail_not_found("Node", id, node_type);
        return *n;
    };
    std::vector<NodePair> ends;
    ends.reserve(pairs.size());
    for (const auto& [source, target] : pairs) {
        const NodeIndex from = node_of(source);
        ends.emplace_back(from, node_of(target));
    }
    return ends;
}

}  // namespace tw
