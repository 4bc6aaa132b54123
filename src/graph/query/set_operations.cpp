/*
 * Combines the current levels of two selections as sets of nodes. DistinctNodes first flattens
 * each level into an ordered list without repeats, plus a hash set of the same nodes.
 * combine_selections then builds the result by walking one list and probing the other's set, so
 * the output order follows the lists, not the hash sets. The result replaces the groups of the
 * first selection's current level with one parentless group.
 */
#include "graph/query/set_operations.h"

#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"

namespace tw {
namespace {

// The distinct nodes of every group of a level, in first-occurrence order,
// and the same nodes as a set.
struct DistinctNodes {
    std::vector<NodeIndex> list;
    HashSet<NodeIndex> set;

    explicit DistinctNodes(const SelectionLevel& level) {
        // node_count counts repeated nodes too, so this may reserve more room than the distinct
        // nodes need.
        set.reserve(level.node_count());
        for (const SelectionGroup& group : level.groups()) {
            const std::vector<NodeIndex>& nodes = group.nodes;
            for_each_index_counted(nodes.size(), [&](uint64_t i) {
                // insert reports true only for a first occurrence; groups [3,1] and [1,7] give
                // list [3,1,7].
                if (set.insert(nodes[i]).second) list.push_back(nodes[i]);
                return true;
            });
        }
    }
};

void append_unless_in(std::vector<NodeIndex>& out, const std::vector<NodeIndex>& nodes,
                      const HashSet<NodeIndex>& excluded) {
    for_each_index_counted(nodes.size(), [&](uint64_t i) {
        if (!excluded.contains(nodes[i])) out.push_back(nodes[i]);
        return true;
    });
}

}  // namespace

void combine_selections(CurrentSelection& selection, const CurrentSelection& other,
                        SetOperation operation) {
    const DistinctNodes a(selection.current_level());
    const DistinctNodes b(other.current_level());
    std::vector<NodeIndex> result;
    switch (operation) {
        case SetOperation::Union:
            // With a=[3,1,7] and b=[7,2], union gives [3,1,7,2], intersection [7], difference
            // [3,1] and symmetric difference [3,1,2].
            result = a.list;
            append_unless_in(result, b.list, a.set);
            break;
        case SetOperation::Intersection:
            for_each_index_counted(a.list.size(), [&](uint64_t i) {
                if (b.set.contains(a.list[i])) result.push_back(a.list[i]);
                return true;
            });
            break;
        case SetOperation::Difference:
            append_unless_in(result, a.list, b.set);
            break;
        case SetOperation::SymmetricDifference:
            append_unless_in(result, a.list, b.set);
            append_unless_in(result, b.list, a.set);
            break;
    }
    // Both inputs were already copied into `a`, `b` and `result`, so clearing here does not
    // disturb them, even when `other` is the same selection.
    SelectionLevel& level = selection.current_level();
    level.clear_groups();
    level.add_selection(std::nullopt, std::move(result));
    // The level may now be empty although no plan step was recorded.
    selection.chain_started = true;
}

}  // namespace tw
