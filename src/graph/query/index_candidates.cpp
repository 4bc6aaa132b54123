/*
 * Turns equality conditions on a node type into lists of node indices taken from the graph's
 * indexes. loosely_equal_keys expands one value into every strictly equal key under which a
 * loosely equal value may be filed. from_composite probes a covering composite index with each
 * combination of those keys over its properties. index_candidates falls back to the first equality
 * whose property has its own index. The result holds pointers to the index lists and their summed
 * size, so lists may overlap and a node may be counted twice.
 */
#include "graph/query/index_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw {

namespace {

// Combinations probed in one composite index at most; each equality has at
// most three loosely equal keys.
constexpr size_t kMaxCombinations = 64;

void add_list(IndexCandidates& candidates, const std::vector<NodeIndex>* list) {
    // A key that has no entry gives null, so nothing is added and total counts only real lists.
    if (!list) return;
    candidates.lists.push_back(list);
    candidates.total += list->size();
}

const EqualityTest* find_equality(const std::vector<EqualityTest>& equalities, NameId property) {
    for (const auto& e : equalities) {
        if (e.property == property) return &e;
    }
    return nullptr;
}

std::optional<IndexCandidates> from_composite(const DirGraph& graph, NameId node_type,
                                              const std::vector<EqualityTest>& equalities) {
    std::vector<NameId> names;
    names.reserve(equalities.size());
    for (const auto& e : equalities) names.push_back(e.property);
    const auto cover = graph.find_covering_composite_index(node_type, names);
    if (!cover) return std::nullopt;
    const std::vector<NameId>& properties = cover->key->properties;

    std::vector<std::vector<Value>> alternatives;
    alternatives.reserve(properties.size());
    size_t combinations = 1;
    bool all_null = true;
    // The index's own property order sets the key order; a property of the index without an
    // equality gives nullopt, leaving the single-property path to answer.
    for (NameId p : properties) {
        const EqualityTest* e = find_equality(equalities, p);
        if (!e) return std::nullopt;
        auto keys = loosely_equal_keys(*e->value);
        if (!keys) return std::nullopt;
        all_null = all_null && e->value->is_null();
        // An empty key list (NaN) counts as 1 so the product stays nonzero; it is caught below.
        // Three Int64 equalities give up to 3*3*3 = 27 combinations, four give 81, over the limit.
        combinations *= std::max<size_t>(keys->size(), 1);
        alternatives.push_back(std::move(*keys));
    }
    // A node whose values are all Null is not filed in a composite index.
    if (all_null || combinations > kMaxCombinations) return std::nullopt;

    IndexCandidates candidates;
    for (const auto& keys : alternatives) {
        if (keys.empty()) return candidates;  // a NaN value: no node can be equal
    }
    std::vector<size_t> pick(properties.size(), 0);
    std::vector<Value> values(properties.size());
    // Walks the combinations like an odometer: pick[0] moves first and carries into pick[1] on
    // wrapping to 0, and the loop ends when the carry runs past the last position. With key counts
    // 2 and 3 it probes (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
    for (;;) {
        for (size_t i = 0; i < pick.size(); ++i) values[i] = alternatives[i][pick[i]];
        add_list(candidates, graph.lookup_by_composite_index(node_type, properties, values));
        size_t i = 0;
        while (i < pick.size() && ++pick[i] == alternatives[i].size()) pick[i++] = 0;
        if (i == pick.size()) break;
    }
    return candidates;
}

}  // namespace

std::optional<std::vector<Value>> loosely_equal_keys(const Value& x) {
    switch (x.kind()) {
        case ValueKind::UniqueId: {
            const uint32_t u = x.as_unique_id();
            return std::vector<Value>{x, Value::int64(u), Value::float64(u)};
        }
        case ValueKind::Int64: {
            const int64_t i = x.as_int64();
            std::vector<Value> keys{x, Value::float64(static_cast<double>(i))};
            // Only integers in 0..UINT32_MAX can be a UniqueId; Int64(-1) gives just Int64(-1) and
            // Float64(-1.0).
            if (i >= 0 && i <= int64_t{UINT32_MAX}) {
                keys.push_back(Value::unique_id(static_cast<uint32_t>(i)));
            }
            return keys;
        }
        case ValueKind::Float64: {
            const double f = x.as_float64();
            if (std::isnan(f)) return std::vector<Value>{};
            // For an infinity, f - trunc(f) is NaN rather than 0, so it also takes this branch.
            if (f - std::trunc(f) != 0.0) return std::vector<Value>{x};   // fractional or infinite
            if (std::fabs(f) >= 9007199254740992.0) return std::nullopt;  // 2^53
            std::vector<Value> keys{x, Value::int64(static_cast<int64_t>(f))};
            if (f >= 0.0 && f <= double{UINT32_MAX}) {
                keys.push_back(Value::unique_id(static_cast<uint32_t>(f)));
            }
            return keys;
        }
        default:
            return std::vector<Value>{x};
    }
}

std::optional<IndexCandidates> index_candidates(const DirGraph& graph, NameId node_type,
                                                const std::vector<EqualityTest>& equalities) {
    // A composite index is asked only with two or more equalities.
    if (equalities.empty() || !graph.type_has_indexes(node_type)) return std::nullopt;
    if (equalities.size() >= 2) {
        if (auto found = from_composite(graph, node_type, equalities)) return found;
    }
    // Only the first equality with an index is used, even when its lists are all absent and the
    // result is empty; an equality whose keys are too many to list is skipped for the next.
    for (const auto& e : equalities) {
        if (!graph.has_index(node_type, e.property)) continue;
        auto keys = loosely_equal_keys(*e.value);
        if (!keys) continue;
        IndexCandidates candidates;
        for (const Value& key : *keys) {
            add_list(candidates, graph.lookup_by_index(node_type, e.property, key));
        }
        return candidates;
    }
    return std::nullopt;
}

}  // namespace tw
