/*
 * Checks, before a branch runs, that every property written by SET, REMOVE or MERGE's ON CREATE
 * and ON MATCH names a variable the scope holds as a node. It also checks that every bare variable
 * in DELETE is held as a node or relationship. Each clause is checked against the NameScope that
 * walk_branch_scope hands it with that clause. The first failing item throws through fail(), so no
 * later item is checked. The message is built by the two exported helpers, and a hint on keeping
 * the name follows when `*` beside an aggregate dropped it.
 */
#include "graph/cypher/execute/write_targets.h"

#include <string>
#include <string_view>

#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/node_field_names.h"

namespace tw::cypher {
namespace {

// An item on `id` or the node type fails on its own, whatever it names, and
// before its name is looked at; it is left to that failure.
bool writes_own_field(std::string_view property) {
    // Only the literal name "id" or a name that node_field_of maps to NodeField::Type is exempt;
    // any other property is checked against the binding.
    return property == "id" || node_field_of(property) == NodeField::Type;
}

// Why a name that `*` beside an aggregate dropped holds nothing, and how to
// keep it; nothing for other names.
std::string dropped_by_star(const NameScope& scope, const std::string& variable) {
    // Empty when the name was not dropped, so appending it leaves the base message as it is.
    if (!scope.dropped_beside_star(variable)) return {};
    return ": `*` beside an aggregate passes no earlier name on; list the names to keep beside "
           "the aggregate, as in `WITH " +
           variable + ", count(*) AS c`";
}

void check_property_target(const NameScope& scope, const std::string& variable,
                           std::string_view property, std::string_view clause) {
    // An exempt property or a node binding passes. A relationship, path or value binding, or no
    // binding at all, fails with the node message plus any star hint.
    if (writes_own_field(property) || scope.binding(variable) == VariableKind::Node) return;
    fail(not_bound_to_node(variable, clause) + dropped_by_star(scope, variable));
}

void check_set_items(const NameScope& scope, const std::vector<SetItem>& items) {
    for (const SetItem& item : items) {
        // Only SetProperty items are checked; the other SetItem alternatives pass here without a
        // look.
        if (const auto* property = std::get_if<SetProperty>(&item)) {
            check_property_target(scope, property->variable, property->property, "SET");
        }
    }
}

}  // namespace

std::string not_bound_to_node(std::string_view variable, std::string_view clause) {
    return "Variable '" + std::string(variable) + "' not bound to a node in " + std::string(clause);
}

std::string not_bound_for_delete(std::string_view variable) {
    return "Variable '" + std::string(variable) + "' not bound to a node or relationship in DELETE";
}

void check_write_targets(const std::vector<Clause>& clauses) {
    walk_branch_scope(clauses, [](const Clause& clause, const NameScope& scope) {
        switch (clause.kind) {
            case ClauseKind::Merge: {
                const auto& merge = clause.as<MergeClause>();
                // Either MERGE branch may be absent; each present one is checked exactly like a
                // SET list.
                if (merge.on_create) check_set_items(scope, *merge.on_create);
                if (merge.on_match) check_set_items(scope, *merge.on_match);
                break;
            }
            case ClauseKind::Set:
                check_set_items(scope, clause.as<std::vector<SetItem>>());
                break;
            case ClauseKind::Remove:
                for (const RemoveItem& item : clause.as<std::vector<RemoveItem>>()) {
                    if (const auto* property = std::get_if<RemoveProperty>(&item)) {
                        check_property_target(scope, property->variable, property->property,
                                              "REMOVE");
                    }
                }
                break;
            case ClauseKind::Delete:
                for (const Expression& expression : clause.as<DeleteClause>().expressions) {
                    // Only a bare variable can be judged from the scope; any other expression is
                    // skipped by this check.
                    const auto* variable = expression.get_if<expr::Variable>();
                    if (!variable) continue;
                    const auto held = scope.binding(variable->name);
                    // A node or relationship binding passes; a path, a value or no binding fails.
                    // For example, a name bound only to a path throws the DELETE message plus any
                    // star hint.
                    if (held != VariableKind::Node && held != VariableKind::Relationship) {
                        fail(not_bound_for_delete(variable->name) +
                             dropped_by_star(scope, variable->name));
                    }
                }
                break;
            default:
                break;
        }
    });
}

}  // namespace tw::cypher
