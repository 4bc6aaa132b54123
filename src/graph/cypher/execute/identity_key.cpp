#include "graph/cypher/execute/identity_key.h"

#include "graph/cypher/execute/bound_variable.h"
#include "graph/cypher/execute/key_parts.h"

namespace tw::cypher {
namespace {

// A path as its first node, then the type and the node of each hop, so
// that a shortest path and a variable-length walk of the same hops are one.
void append_path_part(const RowPath& path, std::string& key) {
    const size_t start = key.size();
    append_index_bytes(path.start_node(), key);
    for (size_t hop = 0; hop < path.hops; ++hop) {
        append_index_bytes(path.hop_type(hop), key);
        append_index_bytes(path.hop_node(hop), key);
    }
    end_key_part(key, start, KeyPartKind::Path);
}

}  // namespace

bool stands_for_binding(const ResultRow& row, std::string_view name) {
    return static_cast<bool>(bound_variable(row, name));
}

bool append_binding_key(const ResultRow& row, std::string_view name, std::string& key) {
    const BoundVariable bound = bound_variable(row, name);
    if (bound.node) {
        append_index_part(*bound.node, KeyPartKind::Node, key);
    } else if (bound.edge) {
        append_index_part(bound.edge->edge, KeyPartKind::Edge, key);
    } else if (bound.path) {
        append_path_part(*bound.path, key);
    }
    return static_cast<bool>(bound);
}

void append_identity_key(const Expression& expression, const ResultRow& row, const Value& value,
                         std::string& key) {
    const auto* variable = expression.get_if<expr::Variable>();
    if (variable && append_binding_key(row, variable->name, key)) return;
    append_text_part(value, key);
}

}  // namespace tw::cypher
