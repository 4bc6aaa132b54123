/*
 * For each parent group of the current selection level, reads one property from the group's live
 * children and joins their texts with ", ", optionally cut to a byte length. shaped_selection
 * first applies the request's filter, sort and per-group cap to a copy of the selection.
 * collect_children_values then builds one ChildValueList per parented group. for_each_joined_list
 * joins the lists one at a time and frees each list's texts as it goes. Without store_as, the
 * joined texts come back as (key, text) pairs. With store_as, they are written as String
 * properties onto the parents through run_write_step.
 */
#include "graph/query/children_lists.h"

#include <memory>

#include "datatypes/cancellation.h"
#include "datatypes/text_join.h"
#include "datatypes/utf8.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_text.h"
#include "graph/load/property_update.h"
#include "graph/query/calculation_results.h"
#include "graph/query/chain_filters.h"
#include "graph/query/chain_step.h"
#include "graph/query/filter_engine.h"
#include "graph/query/node_keys.h"

namespace tw {
namespace {

// One parent group's data: key labels it in the returned pairs, texts holds its children's values
// in group order, and parent is the node that a stored text is written to.
struct ChildValueList {
    std::string key;
    std::vector<std::string> texts;
    NodeIndex parent;
};

// Floats in their shortest positional form ("1", "2.5"); Null as "null".
std::string child_text(const Value& value) {
    // Other kinds, Null included, use the general value_to_string form.
    if (value.kind() == ValueKind::Float64) return format_float_shortest(value.as_float64(), false);
    return value_to_string(value);
}

// The working copy's selection, shaped as asked; the receiver's own is
// shared when nothing is to be shaped.
std::shared_ptr<const CurrentSelection> shaped_selection(const GraphRecord& receiver,
                                                         const ChildListsRequest& request) {
    // With nothing to shape, the receiver's pointer is returned without a copy; otherwise the copy
    // keeps the receiver's selection unchanged.
    if (!request.filter && !request.sort && !request.max_nodes) return receiver.selection;
    auto selection = std::make_shared<CurrentSelection>(*receiver.selection);
    const DirGraph& graph = *receiver.inner;
    if (request.filter) {
        // filter_selection already sorts and cuts each group, so returning here keeps the sort and
        // the cap from being applied twice.
        filter_selection(graph, *selection, *request.filter, request.sort, request.max_nodes);
        return selection;
    }
    // The sort comes before the cap so that max_nodes keeps the first nodes in sorted order.
    if (request.sort) sort_selection(graph, *selection, *request.sort);
    if (request.max_nodes) limit_selection_groups(graph, *selection, *request.max_nodes);
    return selection;
}

std::vector<ChildValueList> collect_children_values(const DirGraph& graph,
                                                    const CurrentSelection& selection,
                                                    const std::string& property) {
    std::vector<ChildValueList> lists;
    // With no levels there is no current level to read from, so the result is empty rather than a
    // failure.
    if (selection.levels.empty()) return lists;
    // The property is resolved into a key once and reused for every child node.
    const NodeKeyReader reader(graph, resolve_node_key(graph, property, false));
    for (const SelectionGroup& group : selection.current_level().groups()) {
        // Groups without a parent yield no list at all, even when they hold nodes.
        if (!group.parent) continue;
        const NodeIndex parent = *group.parent;
        ChildValueList list{
            text_title(graph, parent).value_or("node_" + std::to_string(parent)), {}, parent};
        for (NodeIndex n : group.nodes) {
            poll_cancellation();
            // Dead children and children without the property add no text, but the parent still
            // gets a list; if the list is empty, its joined text is "".
            if (!graph.is_live(n)) continue;
            if (const Value* value = reader.read(n)) list.texts.push_back(child_text(*value));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

// Calls take(list, joined text) for every list in turn; millions of lists
// take seconds to join, and as long again to free at once afterwards: each
// list's texts go as soon as they are joined.
template <class Take>
void for_each_joined_list(std::vector<ChildValueList>& lists, std::optional<uint64_t> max_length,
                          Take&& take) {
    for_each_index_counted(lists.size(), [&](uint64_t i) {
        take(lists[i], join_values_truncated(lists[i].texts, max_length));
        // Swapping with an empty vector releases the texts' memory now; clear() would keep the
        // capacity.
        std::vector<std::string>().swap(lists[i].texts);
        return true;
    });
}

}  // namespace

std::string join_values_truncated(const std::vector<std::string>& texts,
                                  std::optional<uint64_t> max_length) {
    std::string joined = join_texts(texts, ", ");
    // With no limit, or a text that already fits, the joined text comes back whole with no
    // ellipsis.
    if (!max_length || joined.size() <= *max_length) return joined;
    constexpr std::string_view kEllipsis = "...";
    // With max_length 2, the result is ".." and nothing of the text.
    if (*max_length < kEllipsis.size()) return std::string(kEllipsis.substr(0, *max_length));
    // With max_length 10 and "alpha, beta, gamma" (18 bytes), this keeps a prefix of at most 7
    // bytes, "alpha, ", and adds "..." for 10 bytes in all.
    joined.resize(utf8_prefix(joined, *max_length - kEllipsis.size()).size());
    joined += kEllipsis;
    return joined;
}

ChildListsOutcome children_lists_step(GraphRecord& receiver, const ChildListsRequest& request) {
    // An unwritable name fails before any copying, collecting or joining is done.
    if (request.store_as) check_writable(*request.store_as);
    const std::shared_ptr<const CurrentSelection> working = shaped_selection(receiver, request);
    std::vector<ChildValueList> lists =
        collect_children_values(*receiver.inner, *working, request.property);
    if (!request.store_as) {
        std::vector<std::pair<std::string, std::string>> pairs;
        pairs.reserve(lists.size());
        for_each_joined_list(lists, request.max_length,
                             [&](const ChildValueList& list, std::string joined) {
                                 pairs.emplace_back(list.key, std::move(joined));
                             });
        return pairs;
    }
    PropertyUpdates updates;
    updates.reserve(lists.size());
    for_each_joined_list(lists, request.max_length,
                         [&](const ChildValueList& list, std::string joined) {
                             updates.emplace_back(list.parent, Value::string(std::move(joined)));
                         });
    // The updates are computed before the write step and do not depend on the selection it passes
    // in; keep_selection decides the selection of the returned record.
    return run_write_step(receiver, request.keep_selection,
                          [&](DirGraph& graph, const CurrentSelection&) {
                              return update_node_properties(graph, updates, *request.store_as);
                          })
        .record;
}

}  // namespace tw
