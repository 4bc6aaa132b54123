#include "graph/cypher/execute/identity_key.h"

#include "graph/cypher/execute/key_parts.h"

namespace tw::cypher {

const NodeIndex* bare_node_of(const Expression& expression, const ResultRow& row) {
    const auto* variable = expression.get_if<expr::Variable>();
    if (!variable || row.values.find(variable->name)) return nullptr;
    return row.node_bindings.find(variable->name);
}

void append_identity_key(const Expression& expression, const ResultRow& row, const Value& value,
                         std::string& key) {
    if (const NodeIndex* node = bare_node_of(expression, row)) {
        append_index_part(*node, KeyPartKind::Node, key);
        return;
    }
    append_text_part(value, key);
}

}  // namespace tw::cypher
