/*
 * Copies or counts the part of a store that a selection level covers. SelectedNodes flattens the
 * level into distinct live nodes with their first-occurrence positions. It walks only outgoing
 * connections whose target is also selected, so each inner connection is seen once, from its
 * source. extract_subgraph copies the nodes, then the connections through copy_of, translating
 * every name id with NameTranslation; it finally copies metadata for the types that NameCounts
 * recorded, and the schema. compute_subgraph_stats runs the same two walks but only counts.
 */
#include "graph/query/subgraph.h"

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"

namespace tw {
namespace {

// The nodes an extraction copies: the distinct live nodes of the level in
// first-occurrence order, each with its place in that order.
struct SelectedNodes {
    uint64_t distinct_entries = 0;
    std::vector<NodeIndex> live;
    // Maps each selected node to its index in `live`; it serves both as the seen set and as the
    // lookup for a connection's target.
    HashMap<NodeIndex, uint32_t> position;

    SelectedNodes(const DirGraph& graph, const SelectionLevel& level) {
        // Indices that are not live are collected only to be counted, so one such index listed
        // twice counts once.
        HashSet<NodeIndex> stale;
        position.reserve(level.node_count());
        for (const SelectionGroup& group : level.groups()) {
            for_each_index_counted(group.nodes.size(), [&](uint64_t i) {
                const NodeIndex n = group.nodes[i];
                if (!graph.is_live(n)) {
                    stale.insert(n);
                } else if (position.try_emplace(n, static_cast<uint32_t>(live.size())).second) {
                    live.push_back(n);
                }
                return true;
            });
        }
        // Counts both live and stale distinct indices, so node_count in the stats can exceed the
        // number of nodes actually copied.
        distinct_entries = live.size() + stale.size();
    }

    // fn(edge, source position, target position) for each outgoing
    // connection of a selected node whose target is selected too: each
    // such connection once. Each node and each connection looked at counts
    // as work that Ctrl-C can stop, counted once per node.
    template <class Fn>
    void for_each_inner_edge(const DirGraph& graph, Fn&& fn) const {
        for (uint32_t i = 0; i < live.size(); ++i) {
            uint64_t walked = 0;
            // Only outgoing lists are walked, so a connection between two selected nodes is met
            // once, from its source; a self-loop on a selected node is included.
            for (EdgeIndex e = graph.first_out(live[i]); e != kNoIndex; e = graph.next_out(e)) {
                ++walked;
                auto target = position.find(graph.edge_target(e));
                if (target != position.end()) fn(e, i, target->second);
            }
            // The +1 makes a node without connections still count as one unit of work.
            poll_cancellation(walked + 1);
        }
    }
};

// Names of the source store as names of the new one, interned on first use.
class NameTranslation {
  public:
    NameTranslation(const DirGraph& from, DirGraph& to) : from_(from), to_(to) {}
    NameId operator()(NameId name) {
        // kNoIndex is only a placeholder, replaced at once on first insertion; later calls reuse
        // the stored id, so each name is interned into `to_` at most once.
        auto [entry, inserted] = map_.try_emplace(name, kNoIndex);
        if (inserted) entry->second = to_.intern(from_.name(name));
        return entry->second;
    }

  private:
    const DirGraph& from_;
    DirGraph& to_;
    HashMap<NameId, NameId> map_;
};

// Counts per name, in first-met order.
class NameCounts {
  public:
    void add(NameId name) {
        // A new name's position is the current size of counts_, which is exactly the slot that the
        // emplace_back below fills.
        auto [position, inserted] = positions_.try_emplace(name, counts_.size());
        if (inserted) counts_.emplace_back(name, 0);
        ++counts_[position->second].second;
    }
    const std::vector<std::pair<NameId, uint64_t>>& counts() const noexcept { return counts_; }
    std::vector<std::pair<std::string, uint64_t>> named(const DirGraph& graph) const {
        std::vector<std::pair<std::string, uint64_t>> out;
        out.reserve(counts_.size());
        for (const auto& [name, count] : counts_) out.emplace_back(graph.name(name), count);
        return out;
    }

  private:
    std::vector<std::pair<NameId, uint64_t>> counts_;
    HashMap<NameId, size_t> positions_;
};

}  // namespace

DirGraph extract_subgraph(const DirGraph& graph, const SelectionLevel& level) {
    const SelectedNodes selected(graph, level);
    DirGraph out;
    NameTranslation translate(graph, out);
    NameCounts node_types;
    NameCounts connection_types;

    // copy_of[i] is the new index of live[i]; it is indexed by the positions that
    // for_each_inner_edge passes to its callback.
    std::vector<NodeIndex> copy_of;
    copy_of.reserve(selected.live.size());
    for_each_index_counted(selected.live.size(), [&](uint64_t i) {
        const NodeIndex n = selected.live[i];
        node_types.add(graph.node_type(n));
        const NodeIndex copy =
            out.add_node(translate(graph.node_type(n)), graph.node_id(n), graph.node_title(n));
        graph.for_each_node_property(n, [&](NameId name, const Value& value) {
            out.set_node_property(copy, translate(name), value);
        });
        copy_of.push_back(copy);
        return true;
    });
    selected.for_each_inner_edge(graph, [&](EdgeIndex e, uint32_t source, uint32_t target) {
        connection_types.add(graph.edge_type(e));
        const EdgeIndex copy =
            out.add_edge(copy_of[source], copy_of[target], translate(graph.edge_type(e)));
        graph.for_each_edge_property(e, [&](NameId name, const Value& value) {
            out.set_edge_property(copy, translate(name), value);
        });
    });

    // Metadata is looked up by name text because name ids differ between the two stores; a type
    // with no metadata in the source gets none in the copy.
    for (const auto& [type, count] : node_types.counts()) {
        const std::string& name = graph.name(type);
        if (const TypeNameMap* info = graph.node_type_info(name)) {
            out.set_node_type_info(name, *info);
        }
    }
    for (const auto& [type, count] : connection_types.counts()) {
        // The type is translated first, so the id noted is one from the new store's name table.
        out.note_connection_type(translate(type));
        const std::string& name = graph.name(type);
        if (const ConnectionTypeInfo* info = graph.connection_type_info(name)) {
            out.set_connection_type_info(name, *info);
        }
    }
    out.set_schema(graph.schema());
    return out;
}

SubgraphStats compute_subgraph_stats(const DirGraph& graph, const SelectionLevel& level) {
    const SelectedNodes selected(graph, level);
    NameCounts node_types;
    NameCounts connection_types;
    for_each_index_counted(selected.live.size(), [&](uint64_t i) {
        node_types.add(graph.node_type(selected.live[i]));
        return true;
    });
    uint64_t edges = 0;
    selected.for_each_inner_edge(graph, [&](EdgeIndex e, uint32_t, uint32_t) {
        connection_types.add(graph.edge_type(e));
        ++edges;
    });
    SubgraphStats stats;
    stats.node_count = selected.distinct_entries;
    stats.edge_count = edges;
    stats.node_types = node_types.named(graph);
    stats.connection_types = connection_types.named(graph);
    return stats;
}

}  // namespace tw
