/*
 * Collects the distinct values of one node field over a selection level and can write them back
 * onto the parents as text. collect_unique_values finds the level, optionally narrows it to chosen
 * entries, reads each live node through one NodeKeyReader and removes duplicates, either per
 * parent group or across the whole level as one "All" group. join_unique_values turns a group into
 * sorted, deduplicated display texts joined by ", ", cut to max_length with a warning on standard
 * output. unique_values_step checks the target field first, then either returns the groups or
 * writes one text per parent and returns a copy of the record.
 */
#include "graph/query/unique_values.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/text_join.h"
#include "datatypes/value_text.h"
#include "graph/load/property_update.h"
#include "graph/query/node_keys.h"
#include "graph/query/retrieval.h"
#include "graph/query/stable_merge_sort.h"

namespace tw {
namespace {

// Distinct values in first-seen order. Consecutive nodes often share one
// text block, which is then known without hashing.
class DistinctValues {
  public:
    // A String sharing its data pointer with the previous String has the same text, and that text
    // was recorded by an earlier call, so the hash lookup is skipped.
    void add(const Value& value) {
        if (value.kind() == ValueKind::String && !values_.empty() &&
            last_string_.kind() == ValueKind::String &&
            value.as_string().data() == last_string_.as_string().data()) {
            return;
        }
        // seen_ answers membership and values_ keeps first-seen order. A duplicate by ValueEq is
        // dropped here.
        if (seen_.insert(value).second) values_.push_back(value);
        // Updated even for a duplicate, so a run of nodes sharing one text block keeps hitting the
        // shortcut above.
        if (value.kind() == ValueKind::String) last_string_ = value;
    }
    // Moves the list out. Each instance in this file is taken exactly once.
    std::vector<Value> take() { return std::move(values_); }

  private:
    HashSet<Value, ValueHash, ValueEq> seen_;
    std::vector<Value> values_;
    Value last_string_;
};

// Skips entries outside the chosen set, when one is given, and nodes that are no longer live.
// Polls for cancellation on every node because a single group can be very large.
template <class Fn>
void for_each_chosen_entry(const DirGraph& graph, const SelectionGroup& group,
                           const HashSet<NodeIndex>* chosen, Fn&& fn) {
    for (NodeIndex n : group.nodes) {
        poll_cancellation();
        if (chosen && !chosen->contains(n)) continue;
        if (graph.is_live(n)) fn(n);
    }
}

}  // namespace

std::vector<UniqueValueGroup> collect_unique_values(const DirGraph& graph,
                                                    const CurrentSelection& selection,
                                                    const UniqueValuesRequest& request) {
    std::vector<UniqueValueGroup> groups;
    // An unresolved level gives an empty result, not even an "All" group.
    const SelectionLevel* level = level_at(selection, request.level_index);
    if (!level) return groups;
    std::optional<HashSet<NodeIndex>> chosen;
    // The requested indices become a hash set, so each node is checked in constant time.
    if (request.indices) chosen = node_index_set(*request.indices);
    const HashSet<NodeIndex>* chosen_set = chosen ? &*chosen : nullptr;
    const NodeKeyReader reader(graph, resolve_node_key(graph, request.property, false));

    // One DistinctValues spans all groups, so a value found under two parents appears once, and
    // the single group has no parent.
    if (!request.group_by_parent) {
        DistinctValues distinct;
        for (const SelectionGroup& group : level->groups()) {
            for_each_chosen_entry(graph, group, chosen_set, [&](NodeIndex n) {
                if (const Value* value = reader.read(n)) distinct.add(*value);
            });
        }
        groups.push_back({"All", distinct.take(), std::nullopt});
        return groups;
    }
    // Each group gets its own DistinctValues. A group whose nodes yield no value still produces an
    // entry, with an empty list.
    for (const SelectionGroup& group : level->groups()) {
        DistinctValues distinct;
        for_each_chosen_entry(graph, group, chosen_set, [&](NodeIndex n) {
            if (const Value* value = reader.read(n)) distinct.add(*value);
        });
        groups.push_back(
            {level_group_header(graph, group.parent).parent_title, distinct.take(), group.parent});
    }
    return groups;
}

std::string join_unique_values(const UniqueValueGroup& group, std::optional<uint64_t> max_length) {
    std::vector<std::string> texts;
    texts.reserve(group.values.size());
    for (const Value& value : group.values) {
        poll_cancellation();
        // Strings are copied bare, and other kinds go through value_display_text.
        texts.push_back(value.kind() == ValueKind::String ? std::string(value.as_string())
                                                          : value_display_text(value));
    }
    // The merge sort checks for a stop between its merges: one parent may
    // have millions of values.
    stable_merge_sort(std::span<std::string>(texts), std::less<std::string>());
    // The sort places equal texts next to each other, so unique then keeps one of each. Two
    // different Values with the same display text collapse into one.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    // Cutting happens after deduplication. For example, 5 texts with max_length 3 print "from 5 to
    // 3" and keep the first three in sorted order.
    if (max_length && texts.size() > *max_length) {
        const std::string line =
            "Warning: Truncating value list from " + std::to_string(texts.size()) + " to " +
            std::to_string(*max_length) + " items for parent: " + group.key + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        texts.resize(*max_length);
    }
    return join_texts(texts, ", ");
}

UniqueValuesOutcome unique_values_step(GraphRecord& receiver, const UniqueValuesRequest& request) {
    // The target field is checked before any collecting, so a bad name fails without side effects.
    if (request.store_as) check_writable(*request.store_as);
    std::vector<UniqueValueGroup> groups =
        collect_unique_values(*receiver.inner, *receiver.selection, request);
    // Without store_as the variant holds the groups themselves.
    if (!request.store_as) return groups;

    PropertyUpdates updates;
    updates.reserve(groups.size());
    for (const UniqueValueGroup& group : groups) {
        // Each group's parent (std::nullopt for the "All" group) is paired with its joined text.
        updates.emplace_back(group.parent,
                             Value::string(join_unique_values(group, request.max_length)));
    }
    update_node_properties(receiver.store_for_write(), updates, *request.store_as);
    // The selection is cleared only after the update has succeeded.
    if (!request.keep_selection) receiver.selection_for_write().clear();
    return receiver.copy_record();
}

}  // namespace tw
