#include "graph/cypher/execute/unfindable_ids.h"

#include <cmath>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/null_variables.h"

namespace tw::cypher {
namespace {

bool is_nan(const Value& id) {
    return id.kind() == ValueKind::Float64 && std::isnan(id.as_float64());
}

// Whether CREATE makes the node for the row: a variable the row binds names
// a node that exists.
bool creates_for_row(const CreateNodePattern& node, const ResultRow& row) {
    return !node.variable || !row.node_bindings.find(*node.variable);
}

template <class Refuse>
void refuse_ids_of(const CypherExecutor& executor, const CreateNodePattern& node,
                   const ResultRow& row, Refuse refuse) {
    for (const auto& [key, expression] : node.properties) {
        if (key == "id") refuse(executor.evaluate(expression, row));
    }
}

void refuse_unfindable_merge_id(const Value& id) {
    if (id.is_null() || id.is_absent()) {
        fail(
            "MERGE cannot look a node up by a null id: no node is found by it, so every run would "
            "create another. Give the id a value (skip such rows with WHERE ... IS NOT NULL)");
    }
    if (is_nan(id)) {
        fail(
            "MERGE cannot look a node up by a NaN id: NaN equals no id, not even itself, so every "
            "run would create another node. Give the id a value");
    }
}

}  // namespace

void refuse_unfindable_create_id(const Value& id) {
    if (is_nan(id)) {
        fail(
            "CREATE cannot give a node a NaN id: NaN equals no id, not even itself, so no MATCH "
            "or MERGE by id would find the node. Give the id a value, or leave it out for a new "
            "one");
    }
}

void refuse_unfindable_merge_ids(const CypherExecutor& executor, const MergeClause& clause,
                                 const ResultSet& rows) {
    const auto& elements = clause.pattern.elements;
    const auto* node =
        elements.size() == 1 ? std::get_if<CreateNodePattern>(&elements[0]) : nullptr;
    if (!node) return;
    for (const ResultRow& row : rows.rows) {
        poll_cancellation();
        // A row whose variable holds null fails as it always has.
        if (node->variable && holds_null(row, *node->variable)) continue;
        const NodeIndex* bound = node->variable ? row.node_bindings.find(*node->variable) : nullptr;
        if (bound && executor.graph().is_live(*bound)) continue;
        refuse_ids_of(executor, *node, row, refuse_unfindable_merge_id);
    }
}

void refuse_unfindable_create_ids(const CypherExecutor& executor,
                                  const std::vector<CreatePattern>& patterns,
                                  const ResultSet& rows) {
    for (const ResultRow& row : rows.rows) {
        poll_cancellation();
        for (const CreatePattern& pattern : patterns) {
            for (const CreateElement& element : pattern.elements) {
                const auto* node = std::get_if<CreateNodePattern>(&element);
                if (node && creates_for_row(*node, row)) {
                    refuse_ids_of(executor, *node, row, refuse_unfindable_create_id);
                }
            }
        }
    }
}

}  // namespace tw::cypher
