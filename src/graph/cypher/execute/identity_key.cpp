#include "graph/cypher/execute/identity_key.h"

#include "datatypes/value_text.h"

namespace tw::cypher {

const NodeIndex* bare_node_of(const Expression& expression, const ResultRow& row) {
    const auto* variable = expression.get_if<expr::Variable>();
    if (!variable || row.values.find(variable->name)) return nullptr;
    return row.node_bindings.find(variable->name);
}

void append_identity_key(const Expression& expression, const ResultRow& row, const Value& value,
                         std::string& key) {
    if (const NodeIndex* node = bare_node_of(expression, row)) {
        // A byte no value text starts with keeps nodes apart from texts.
        key += '\x1e';
        key += std::to_string(*node);
        return;
    }
    append_display_text(value, key);
}

}  // namespace tw::cypher
