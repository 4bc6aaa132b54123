// Id indices and the lookup of a node by (type, id).
#include <cmath>
#include <limits>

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

bool ids_match(const Value& stored, const Value& wanted) {
    if (stored.kind() == wanted.kind()) return stored.eq(wanted);
    if (stored.kind() == ValueKind::Int64 && wanted.kind() == ValueKind::UniqueId) {
        return stored.as_int64() >= 0 && uint64_t(stored.as_int64()) == wanted.as_unique_id();
    }
    if (stored.kind() == ValueKind::UniqueId && wanted.kind() == ValueKind::Int64) {
        return wanted.as_int64() >= 0 && uint64_t(wanted.as_int64()) == stored.as_unique_id();
    }
    return false;
}

constexpr int64_t kUniqueIdLimit = int64_t(1) << 32;

}  // namespace

std::optional<NodeIndex> DirGraph::lookup_by_id(NameId node_type, const Value& id) const {
    auto indexed = id_indices.find(node_type);
    if (indexed != id_indices.end()) {
        const IdIndex& index = indexed->second;
        if (auto hit = probe(index, id)) return hit;
        switch (id.kind()) {
            case ValueKind::UniqueId:
                if (auto hit = probe(index, Value::int64(id.as_unique_id()))) return hit;
                break;
            case ValueKind::Int64: {
                const int64_t n = id.as_int64();
                if (n >= 0 && n < kUniqueIdLimit) {
                    if (auto hit = probe(index, Value::unique_id(uint32_t(n)))) return hit;
                }
                break;
            }
            case ValueKind::Float64: {
                const double x = id.as_float64();
                if (!std::isfinite(x) || x != std::trunc(x)) break;
                int64_t n;
                if (x >= 9223372036854775807.0) {
                    n = std::numeric_limits<int64_t>::max();
                } else if (x <= -9223372036854775808.0) {
                    n = std::numeric_limits<int64_t>::min();
                } else {
                    n = static_cast<int64_t>(x);
                }
                if (auto hit = probe(index, Value::int64(n))) return hit;
                if (n >= 0 && n < kUniqueIdLimit) return probe(index, Value::unique_id(uint32_t(n)));
                break;
            }
            default: break;
        }
    }
    auto list = type_indices.find(node_type);
    if (list == type_indices.end()) return std::nullopt;
    for (NodeIndex n : list->second) {
        if (is_live(n) && ids_match(node_id(n), id)) return n;
    }
    return std::nullopt;
}

}  // namespace tw
