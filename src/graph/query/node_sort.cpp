#include "graph/query/node_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <string_view>

#include "datatypes/value_kinds.h"
#include "datatypes/value_ops.h"
#include "graph/query/node_keys.h"
#include "graph/query/stable_merge_sort.h"

namespace tw {

namespace {

// What a node lacking a key sorts as.
const Value kMissing;

// The key value of every node and field, read once before any comparison:
// entry i * fields + f, &kMissing where the node lacks the key.
std::vector<const Value*> read_keys(const DirGraph& graph, const std::vector<NodeIndex>& nodes,
                                    const SortSpec& fields) {
    const size_t nf = fields.size();
    const size_t tables = graph.node_table_count();
    std::vector<const Value*> columns(tables * nf);
    for (size_t f = 0; f < nf; ++f) {
        const NodeKey key = resolve_node_key(graph, fields[f].field, false);
        for (size_t t = 0; t < tables; ++t) {
            columns[t * nf + f] = key_column(graph, static_cast<uint32_t>(t), key);
        }
    }
    std::vector<const Value*> keys(nodes.size() * nf, &kMissing);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeIndex n = nodes[i];
        if (!graph.is_live(n)) continue;
        const uint32_t t = graph.node_table_index(n);
        const uint32_t row = graph.node_row(n);
        for (size_t f = 0; f < nf; ++f) {
            const Value* base = columns[t * nf + f];
            if (base && !base[row].is_absent()) keys[i * nf + f] = base + row;
        }
    }
    return keys;
}

bool key_less(const Value* const* a, const Value* const* b, const SortSpec& fields) noexcept {
    for (size_t f = 0; f < fields.size(); ++f) {
        const Ordering o = compare_for_sort(*a[f], *b[f]);
        if (o == Ordering::Less) return fields[f].ascending;
        if (o == Ordering::Greater) return !fields[f].ascending;
    }
    return false;
}

// Kinds of single-field keys whose comparison is a plain total order, so the
// sort can compare unboxed keys.
enum class KeyClass { Integer, Float, Text, Date, Boolean, Other };

// A Float64 key as an integer in the order of compare_for_sort, so that the
// sort compares integers: the bit pattern with the negatives mirrored below
// the positives, both zeros as one, and every NaN above infinity.
uint64_t float_sort_key(double x) noexcept {
    if (std::isnan(x)) return UINT64_MAX;
    if (x == 0.0) x = 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

KeyClass class_of(const Value* v) noexcept {
    switch (v->kind()) {
        case ValueKind::UniqueId:
        case ValueKind::Int64:
            return KeyClass::Integer;
        case ValueKind::Float64:
            return KeyClass::Float;
        case ValueKind::String:
            return KeyClass::Text;
        case ValueKind::DateTime:
            return KeyClass::Date;
        case ValueKind::Boolean:
            return KeyClass::Boolean;
        default:
            return KeyClass::Other;
    }
}

KeyClass common_class(const std::vector<const Value*>& keys) noexcept {
    if (keys.empty()) return KeyClass::Other;
    const KeyClass first = class_of(keys[0]);
    for (const Value* v : keys) {
        if (class_of(v) != first) return KeyClass::Other;
    }
    return first;
}

template <class K, class Extract>
void sort_by_plain_keys(std::vector<NodeIndex>& nodes, const std::vector<const Value*>& keys,
                        bool ascending, Extract extract) {
    struct Item {
        K key;
        NodeIndex node;
    };
    std::vector<Item> items(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) items[i] = Item{extract(*keys[i]), nodes[i]};
    if (ascending) {
        stable_merge_sort(std::span<Item>(items),
                          [](const Item& a, const Item& b) { return a.key < b.key; });
    } else {
        stable_merge_sort(std::span<Item>(items),
                          [](const Item& a, const Item& b) { return b.key < a.key; });
    }
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = items[i].node;
}

// Keys all of one plain class, sorted unboxed; false when the general
// comparison is needed.
bool sort_plain_keys(std::vector<NodeIndex>& nodes, const std::vector<const Value*>& keys,
                     bool ascending) {
    switch (common_class(keys)) {
        case KeyClass::Integer:
            sort_by_plain_keys<int64_t>(nodes, keys, ascending,
                                        [](const Value& v) { return integer_of(v); });
            return true;
        case KeyClass::Float:
            sort_by_plain_keys<uint64_t>(nodes, keys, ascending, [](const Value& v) {
                return float_sort_key(v.as_float64());
            });
            return true;
        case KeyClass::Text:
            sort_by_plain_keys<std::string_view>(nodes, keys, ascending,
                                                 [](const Value& v) { return v.as_string(); });
            return true;
        case KeyClass::Date:
            sort_by_plain_keys<int32_t>(nodes, keys, ascending,
                                        [](const Value& v) { return v.as_date_days(); });
            return true;
        case KeyClass::Boolean:
            sort_by_plain_keys<bool>(nodes, keys, ascending,
                                     [](const Value& v) { return v.as_bool(); });
            return true;
        case KeyClass::Other:
            return false;
    }
    return false;
}

// One field whose keys, besides nulls, are all of one plain class; false
// when the general comparison is needed. The nulls come first ascending and
// last descending, in their input order, as compare_for_sort puts them.
bool sort_single_plain_field(std::vector<NodeIndex>& nodes, const std::vector<const Value*>& keys,
                             bool ascending) {
    const auto is_null = [](const Value* v) { return v->is_null(); };
    if (std::none_of(keys.begin(), keys.end(), is_null)) {
        return sort_plain_keys(nodes, keys, ascending);
    }
    std::vector<NodeIndex> valued;
    std::vector<const Value*> valued_keys;
    std::vector<NodeIndex> nulls;
    valued.reserve(nodes.size());
    valued_keys.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (is_null(keys[i])) {
            nulls.push_back(nodes[i]);
        } else {
            valued.push_back(nodes[i]);
            valued_keys.push_back(keys[i]);
        }
    }
    if (!sort_plain_keys(valued, valued_keys, ascending)) return false;
    std::vector<NodeIndex>& first = ascending ? nulls : valued;
    const std::vector<NodeIndex>& second = ascending ? valued : nulls;
    first.insert(first.end(), second.begin(), second.end());
    nodes = std::move(first);
    return true;
}

// Sorts `nodes` whose key rows are `keys` (fields.size() entries per node).
void sort_with_keys(std::vector<NodeIndex>& nodes, const std::vector<const Value*>& keys,
                    const SortSpec& fields) {
    if (fields.size() == 1 && sort_single_plain_field(nodes, keys, fields[0].ascending)) return;
    const size_t nf = fields.size();
    std::vector<uint32_t> order(nodes.size());
    std::iota(order.begin(), order.end(), 0u);
    stable_merge_sort(std::span<uint32_t>(order), [&](uint32_t a, uint32_t b) {
        return key_less(&keys[a * nf], &keys[b * nf], fields);
    });
    std::vector<NodeIndex> sorted(nodes.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = nodes[order[i]];
    nodes = std::move(sorted);
}

}  // namespace

void sort_node_list(const DirGraph& graph, std::vector<NodeIndex>& nodes, const SortSpec& fields) {
    if (nodes.size() < 2 || fields.empty()) return;
    sort_with_keys(nodes, read_keys(graph, nodes, fields), fields);
}

}  // namespace tw
