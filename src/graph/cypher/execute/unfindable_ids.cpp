#include "graph/cypher/execute/unfindable_ids.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/execute/null_variables.h"

namespace tw::cypher {
namespace {

bool is_nan(const Value& id) {
    return id.kind() == ValueKind::Float64 && std::isnan(id.as_float64());
}

template <class Visit>
void for_each_node_element(const std::vector<CreatePattern>& patterns, Visit visit) {
    for (const CreatePattern& pattern : patterns) {
        for (const CreateElement& element : pattern.elements) {
            if (const auto* node = std::get_if<CreateNodePattern>(&element)) visit(*node);
        }
    }
}

// Whether `node` is the first element of `patterns` to name its variable:
// the later ones reuse the node it made.
bool first_to_name(const std::vector<CreatePattern>& patterns, const CreateNodePattern& node) {
    bool first = true;
    bool seen = false;
    for_each_node_element(patterns, [&](const CreateNodePattern& other) {
        if (&other == &node) seen = true;
        if (!seen && other.variable == node.variable) first = false;
    });
    return first;
}

// Calls made(node) for each node element of `patterns` that CREATE makes a
// node for: one without a variable, or the first to name one that names no
// node yet (`bound(name)`).
template <class Bound, class Made>
void for_each_created_node(const std::vector<CreatePattern>& patterns, Bound bound, Made made) {
    for_each_node_element(patterns, [&](const CreateNodePattern& node) {
        if (!node.variable || (!bound(*node.variable) && first_to_name(patterns, node))) {
            made(node);
        }
    });
}

// The single node a MERGE looks up, or nullptr for a MERGE of a relationship.
const CreateNodePattern* merged_node(const MergeClause& clause) {
    const auto& elements = clause.pattern.elements;
    return elements.size() == 1 ? std::get_if<CreateNodePattern>(&elements[0]) : nullptr;
}

// Calls refuse(value) for each `id` of the node's map, as `value_of` gives it.
template <class ValueOf, class Refuse>
void refuse_ids_of(const CreateNodePattern& node, ValueOf value_of, Refuse refuse) {
    for (const auto& [key, expression] : node.properties) {
        if (key == "id") refuse(value_of(expression));
    }
}

constexpr const char* kSkipNan =
    " (skip such rows with WHERE i = i for an id i, which NaN fails; IS NOT NULL keeps NaN)";

void refuse_unfindable_merge_id(const Value& id) {
    if (id.is_null() || id.is_absent()) {
        fail(
            "MERGE cannot look a node up by a null id: no node is found by it, so every run would "
            "create another. Give the id a value (skip such rows with WHERE ... IS NOT NULL)");
    }
    if (is_nan(id)) {
        fail(std::string("MERGE cannot look a node up by a NaN id: NaN equals no id, not even "
                         "itself, so every run would create another node. Give the id a value") +
             kSkipNan);
    }
}

// The value of an expression known before the run: a literal's or a
// parameter's; nothing for any other, which is left to the clause.
std::optional<Value> known_value(const Expression& expression, const TextMap<Value>& params) {
    if (const auto* literal = expression.get_if<expr::Literal>()) return literal->value;
    if (const auto* parameter = expression.get_if<expr::Parameter>()) {
        if (const auto found = params.find(parameter->name); found != params.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// `refuse` for the ids known before the run.
template <class Refuse>
auto if_known(Refuse refuse) {
    return [refuse](const std::optional<Value>& id) {
        if (id) refuse(*id);
    };
}

}  // namespace

void refuse_unfindable_create_id(const Value& id) {
    if (is_nan(id)) {
        fail(std::string("CREATE cannot give a node a NaN id: NaN equals no id, not even itself, "
                         "so no MATCH or MERGE by id would find the node. Give the id a value, or "
                         "leave it out for a new one") +
             kSkipNan);
    }
}

void refuse_unfindable_merge_ids(const CypherExecutor& executor, const MergeClause& clause,
                                 const ResultSet& rows) {
    const CreateNodePattern* node = merged_node(clause);
    if (!node) return;
    const auto value_of = [&](const ResultRow& row) {
        return [&](const Expression& expression) { return executor.evaluate(expression, row); };
    };
    for (const ResultRow& row : rows.rows) {
        poll_cancellation();
        // A row whose variable holds null fails as it always has.
        if (node->variable && holds_null(row, *node->variable)) continue;
        const NodeIndex* bound = node->variable ? row.node_bindings.find(*node->variable) : nullptr;
        if (bound && executor.graph().is_live(*bound)) continue;
        refuse_ids_of(*node, value_of(row), refuse_unfindable_merge_id);
    }
}

void refuse_unfindable_create_ids(const CypherExecutor& executor,
                                  const std::vector<CreatePattern>& patterns,
                                  const ResultSet& rows) {
    for (const ResultRow& row : rows.rows) {
        poll_cancellation();
        const auto bound = [&](std::string_view name) { return row.node_bindings.find(name); };
        const auto value_of = [&](const Expression& expression) {
            return executor.evaluate(expression, row);
        };
        for_each_created_node(patterns, bound, [&](const CreateNodePattern& node) {
            refuse_ids_of(node, value_of, refuse_unfindable_create_id);
        });
    }
}

void refuse_known_unfindable_ids(const std::vector<Clause>& clauses, const TextMap<Value>& params) {
    const auto writes = [](const Clause& clause) {
        return clause.kind == ClauseKind::Create || clause.kind == ClauseKind::Merge;
    };
    // Most queries neither create nor merge: they need no walk of names.
    if (std::none_of(clauses.begin(), clauses.end(), writes)) return;
    const auto value_of = [&](const Expression& expression) {
        return known_value(expression, params);
    };
    walk_branch_scope(
        clauses,
        [&](const Clause& clause, const NameScope& incoming) {
            // A name the rows hold names the node: no lookup, nothing made.
            const auto bound = [&](std::string_view name) {
                return incoming.binding(name).has_value();
            };
            if (clause.kind == ClauseKind::Merge) {
                const CreateNodePattern* node = merged_node(clause.as<MergeClause>());
                if (node && !(node->variable && bound(*node->variable))) {
                    refuse_ids_of(*node, value_of, if_known(refuse_unfindable_merge_id));
                }
            } else if (clause.kind == ClauseKind::Create) {
                for_each_created_node(clause.as<std::vector<CreatePattern>>(), bound,
                                      [&](const CreateNodePattern& node) {
                                          refuse_ids_of(node, value_of,
                                                        if_known(refuse_unfindable_create_id));
                                      });
            }
        },
        [](const Clause&, const NameScope&) {});
}

}  // namespace tw::cypher
