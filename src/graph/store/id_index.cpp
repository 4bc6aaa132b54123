// Id indices and the lookup of a node by (type, id).
#include <algorithm>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/id_key.h"
#include "graph/store/dir_graph.h"
#include "graph/store/id_scan.h"

namespace tw {

const IdIndex& DirGraph::build_id_index(NameId node_type) const {
    if (const IdIndex* built = built_id_index(node_type)) return *built;
    IdIndex index;
    if (const std::vector<NodeIndex>* list = type_list(node_type)) {
        index.reserve(list->size());
        for (NodeIndex n : *list) {
            if (is_live(n)) index.insert_or_assign(node_id(n), n);
        }
    }
    return id_indices_.emplace(node_type, std::move(index)).first->second;
}

std::optional<NodeIndex> DirGraph::get_node_by_id(NameId node_type, const Value& id) const {
    build_id_index(node_type);
    return lookup_by_id(node_type, id);
}

namespace {

std::optional<NodeIndex> probe(const IdIndex& index, const Value& key) {
    auto found = index.find(key);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

// The other forms an id may be stored under, in the order they are tried
// after the id itself: a UniqueId as the Int64 of its value, an Int64 in
// the unsigned 32-bit range as the UniqueId, and a whole Float64 as the
// Int64 and then the UniqueId of its value.
struct IdForms {
    Value forms[2];
    size_t count = 0;
    void add(Value v) { forms[count++] = std::move(v); }
};

IdForms other_id_forms(const Value& id) {
    IdForms out;
    const std::optional<Value> whole = whole_float_as_integer_id(id);
    if (whole) out.add(*whole);
    if (auto other = id_in_other_integer_kind(whole ? *whole : id)) out.add(std::move(*other));
    return out;
}

}  // namespace

const IdIndex* DirGraph::distinct_id_index(NameId node_type) const {
    const IdIndex* index = built_id_index(node_type);
    if (!index) return nullptr;
    const std::optional<uint32_t> t = find_node_table(node_type);
    const size_t live = t ? node_table(*t).row_node.size() - node_table(*t).free_rows.size() : 0;
    return index->size() == live ? index : nullptr;
}

std::optional<NodeIndex> DirGraph::lookup_by_id(NameId node_type, const Value& id) const {
    const IdForms forms = other_id_forms(id);
    auto indexed = id_indices_.find(node_type);
    if (indexed != id_indices_.end()) {
        const IdIndex& index = indexed->second;
        if (auto hit = probe(index, id)) return hit;
        for (size_t i = 0; i < forms.count; ++i) {
            if (auto hit = probe(index, forms.forms[i])) return hit;
        }
        return std::nullopt;
    }
    // The scan answers as the index would: the id itself before its other
    // forms, whichever node comes first in the list.
    const std::vector<NodeIndex>* list = type_list(node_type);
    if (!list) return std::nullopt;
    std::optional<NodeIndex> found;
    size_t found_rank = forms.count + 1;
    for (NodeIndex n : *list) {
        if (!is_live(n)) continue;
        const Value& stored = node_id(n);
        if (same_id_value(stored, id)) return n;
        for (size_t i = 0; i + 1 < found_rank && i < forms.count; ++i) {
            if (same_id_value(stored, forms.forms[i])) {
                found = n;
                found_rank = i + 1;
                break;
            }
        }
    }
    return found;
}

void DirGraph::lookup_by_ids(NameId node_type, std::span<const Value> ids,
                             std::span<std::optional<NodeIndex>> found) const {
    if (id_indices_.contains(node_type)) {
        for (size_t i = 0; i < ids.size(); ++i) {
            poll_cancellation();
            found[i] = lookup_by_id(node_type, ids[i]);
        }
        return;
    }
    std::fill(found.begin(), found.end(), std::nullopt);
    // Each distinct id is answered once; `answer_of` maps the ids to them.
    ValueMap<uint32_t> distinct;
    std::vector<uint32_t> answer_of(ids.size());
    std::vector<Value> wanted;
    for (size_t i = 0; i < ids.size(); ++i) {
        poll_cancellation();
        const auto [entry, added] = distinct.try_emplace(ids[i], uint32_t(wanted.size()));
        if (added) wanted.push_back(ids[i]);
        answer_of[i] = entry->second;
    }
    std::vector<std::optional<NodeIndex>> answers(wanted.size());
    const std::vector<NodeIndex>* list = type_list(node_type);

    // One scan answers every id, under every form it is tried in: a stored
    // id matching form `rank` (0 the id itself) of a wanted id answers it
    // unless a better rank or an earlier node of the same rank has.
    struct Want {
        uint32_t answer;
        uint32_t rank;
    };
    ValueMap<std::vector<Want>> wants;
    std::vector<uint32_t> best_rank(wanted.size(), UINT32_MAX);
    size_t open_at_best = wanted.size();
    for (uint32_t a = 0; a < wanted.size(); ++a) {
        const IdForms forms = other_id_forms(wanted[a]);
        wants[wanted[a]].push_back({a, 0});
        for (size_t i = 0; i < forms.count; ++i) {
            wants[forms.forms[i]].push_back({a, uint32_t(i + 1)});
        }
    }
    if (open_at_best > 0 && list) {
        for (NodeIndex n : *list) {
            poll_cancellation();
            if (!is_live(n)) continue;
            const auto hit = wants.find(node_id(n));
            if (hit == wants.end()) continue;
            for (const Want& want : hit->second) {
                if (want.rank >= best_rank[want.answer]) continue;
                best_rank[want.answer] = want.rank;
                answers[want.answer] = n;
                if (want.rank == 0) --open_at_best;
            }
            // Nothing can change once every open id has met itself.
            if (open_at_best == 0) break;
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) found[i] = answers[answer_of[i]];
}

}  // namespace tw
