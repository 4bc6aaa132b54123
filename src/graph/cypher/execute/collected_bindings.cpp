/*
 * Refuses, before a query runs, any collect() of a bare variable that stands for a relationship,
 * path or variable-length relationship. collects_a_variable first scans the items of every RETURN,
 * WITH and fused clause cheaply. Only if one of them collects a bare variable does
 * walk_branch_scope run. It gives each clause the names in scope at that point.
 * for_each_collected_variable then passes each collected variable whose binding is not a node to
 * fail_collect.
 */
#include "graph/cypher/execute/collected_bindings.h"

#include <string>
#include <vector>

#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/expr/aggregate_names.h"

namespace tw::cypher {
namespace {

[[noreturn]] void fail_collect(const std::string& name, VariableKind kind) {
    // Relationships get their own message, which points to type() or a property. Paths and
    // variable-length relationships share one that points to nodes(), relationships() or length().
    if (kind == VariableKind::Relationship) {
        fail("collect() cannot collect relationship `" + name +
             "`: a relationship has no value to collect; collect type(" + name +
             ") or one of its properties, such as " + name + ".key");
    }
    const char* what = kind == VariableKind::Path ? "path" : "variable-length relationship";
    fail(std::string("collect() cannot collect ") + what + " `" + name + "`: a " + what +
         " has no value to collect; collect nodes(" + name + "), relationships(" + name +
         ") or length(" + name + ")");
}

bool is_collect(const expr::FunctionCall& call) {
    const AggregateName* aggregate =
        find_aggregate_name(function_lookup_name(call.name), AggregateLanguage::Cypher);
    return aggregate && aggregate->kind == AggregateKind::Collect;
}

// The items of a RETURN or WITH clause; nullptr for other clauses.
const std::vector<ProjectionItem>* projected_items(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Return:
            return &clause.as<ReturnClause>().items;
        case ClauseKind::With:
            return &clause.as<WithClause>().items;
        // The fused OPTIONAL MATCH plus aggregate clause is checked through the items of its WITH.
        case ClauseKind::FusedOptionalMatchAggregate:
            return &clause.as<FusedOptionalMatchAggregate>().with_clause.items;
        default:
            return nullptr;
    }
}

// Calls fn(variable) for each bare variable that a collect() of `items`
// gathers.
template <typename Fn>
void for_each_collected_variable(const std::vector<ProjectionItem>& items, Fn&& fn) {
    for (const ProjectionItem& item : items) {
        for_each_aggregate_call(item.expression, [&](const expr::FunctionCall& call) {
            // A call with no arguments collects nothing. Only the first argument is looked at, and
            // only when it is a bare variable.
            if (call.args.empty()) return;
            const auto* variable = call.args[0].get_if<expr::Variable>();
            if (variable && is_collect(call)) fn(*variable);
        });
    }
}

bool collects_a_variable(const std::vector<Clause>& clauses) {
    bool found = false;
    for (const Clause& clause : clauses) {
        if (const auto* items = projected_items(clause)) {
            // Any collected bare variable sets the flag, whatever its kind; the kind is judged
            // only during the scope walk.
            for_each_collected_variable(*items, [&](const expr::Variable&) { found = true; });
        }
    }
    return found;
}

}  // namespace

void refuse_collected_bindings(const std::vector<Clause>& clauses) {
    // Most queries collect no bare variable: they need no walk of names.
    if (!collects_a_variable(clauses)) return;
    walk_branch_scope(clauses, [](const Clause& clause, const NameScope& scope) {
        const auto* items = projected_items(clause);
        if (!items) return;
        for_each_collected_variable(*items, [&](const expr::Variable& variable) {
            // Names that stand for a value rather than a binding are skipped, and the binding is
            // dereferenced only after this test has passed.
            if (!scope.stands_for_binding(variable.name)) return;
            const VariableKind kind = *scope.binding(variable.name);
            // Collecting a node is allowed; every other kind of binding is refused.
            if (kind != VariableKind::Node) fail_collect(variable.name, kind);
        });
    });
}

}  // namespace tw::cypher
