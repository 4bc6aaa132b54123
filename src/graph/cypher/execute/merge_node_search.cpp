#include "graph/cypher/execute/merge_node_search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "datatypes/cancellation.h"

namespace tw::cypher {
namespace {

// Whether a MERGE key reads the node's title rather than a property.
bool reads_title(const std::string& key) {
    return key == "name" || key == "title";
}

// The node's value for a MERGE key other than id: its title for name and
// title, else its property; nullptr when it has none.
const Value* merge_key_value(const DirGraph& graph, NodeIndex n, const std::string& key,
                             NameId property) {
    if (reads_title(key)) return &graph.node_title(n);
    return property == kNoIndex ? nullptr : graph.node_property(n, property);
}

}  // namespace

std::optional<NodeIndex> MergeNodeSearch::find(const CreateNodePattern& node,
                                               const ResultRow& row) {
    const DirGraph& graph = executor_.graph();
    std::vector<std::pair<const std::string*, Value>> wanted;
    std::vector<NameId> properties;
    for (const auto& [key, expression] : node.properties) {
        wanted.emplace_back(&key, executor_.evaluate(expression, row));
        properties.push_back(graph.find_name(key).value_or(kNoIndex));
    }
    const auto type = graph.find_name(node.label ? *node.label : "Node");
    if (!type) return std::nullopt;
    // Whether node n has every key but the one at `found_by` (the id that
    // found it, if any). An id names the node that CREATE's id check would
    // collide with (1.0 finds id 1), so that MERGE never fails on its own id.
    auto matches = [&](NodeIndex n, size_t found_by) {
        for (size_t i = 0; i < wanted.size(); ++i) {
            const std::string& key = *wanted[i].first;
            if (i == found_by) continue;
            if (key == "id") {
                if (graph.get_node_by_id(*type, wanted[i].second) != n) return false;
                continue;
            }
            // Strict: the same variant and payload (Int64 1 is not Float64 1.0).
            const Value* value = merge_key_value(graph, n, key, properties[i]);
            if (!value || !value->eq(wanted[i].second)) return false;
        }
        return true;
    };
    // Ids are unique within a type: the id index names the one candidate.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (*wanted[i].first != "id") continue;
        const std::optional<NodeIndex> n = graph.get_node_by_id(*type, wanted[i].second);
        return n && matches(*n, i) ? n : std::nullopt;
    }
    // The nodes filed under a key's value in its index are all that hold it;
    // the shortest such list is tried.
    const std::vector<NodeIndex>* listed = nullptr;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (reads_title(*wanted[i].first) || properties[i] == kNoIndex ||
            !graph.has_index(*type, properties[i])) {
            continue;
        }
        const auto* holding = graph.lookup_by_index(*type, properties[i], wanted[i].second);
        if (!holding) return std::nullopt;
        if (!listed || holding->size() < listed->size()) listed = holding;
    }
    if (listed) {
        std::vector<NodeIndex> found;
        for (NodeIndex n : *listed) {
            poll_cancellation();
            if (graph.is_live(n) && matches(n, wanted.size())) found.push_back(n);
        }
        if (found.empty()) return std::nullopt;
        return found.size() == 1 ? found[0] : first_in_list(*type, found);
    }
    // Each candidate tried is a unit of work: without an index a row may try
    // the whole type, and a clause tries it once per row.
    for (NodeIndex n : graph.nodes_of_type(*type)) {
        poll_cancellation();
        if (graph.is_live(n) && matches(n, wanted.size())) return n;
    }
    return std::nullopt;
}

NodeIndex MergeNodeSearch::first_in_list(NameId type, std::span<const NodeIndex> nodes) {
    const std::vector<NodeIndex>& list = executor_.graph().nodes_of_type(type);
    if (type != listed_type_ || list.size() < placed_) {
        listed_type_ = type;
        place_.clear();
        placed_ = 0;
    }
    for (; placed_ < list.size(); ++placed_) {
        poll_cancellation();
        const NodeIndex n = list[placed_];
        if (n >= place_.size()) place_.resize(size_t(n) + 1, kNoIndex);
        // A walk of the list meets a node at its first place.
        if (place_[n] == kNoIndex) place_[n] = static_cast<uint32_t>(placed_);
    }
    const auto place = [&](NodeIndex n) { return n < place_.size() ? place_[n] : kNoIndex; };
    return *std::min_element(nodes.begin(), nodes.end(),
                             [&](NodeIndex a, NodeIndex b) { return place(a) < place(b); });
}

}  // namespace tw::cypher
