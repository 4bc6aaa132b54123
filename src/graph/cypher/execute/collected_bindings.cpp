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

void refuse_items(const std::vector<ProjectionItem>& items, const NameScope& scope) {
    for (const ProjectionItem& item : items) {
        for_each_aggregate_call(item.expression, [&](const expr::FunctionCall& call) {
            if (!is_collect(call) || call.args.empty()) return;
            const auto* variable = call.args[0].get_if<expr::Variable>();
            if (!variable || !scope.stands_for_binding(variable->name)) return;
            const VariableKind kind = *scope.binding(variable->name);
            if (kind != VariableKind::Node) fail_collect(variable->name, kind);
        });
    }
}

}  // namespace

void refuse_collected_bindings(const std::vector<Clause>& clauses) {
    walk_branch_scope(clauses, [](const Clause& clause, const NameScope& scope) {
        switch (clause.kind) {
            case ClauseKind::Return:
                refuse_items(clause.as<ReturnClause>().items, scope);
                break;
            case ClauseKind::With:
                refuse_items(clause.as<WithClause>().items, scope);
                break;
            case ClauseKind::FusedOptionalMatchAggregate:
                refuse_items(clause.as<FusedOptionalMatchAggregate>().with_clause.items, scope);
                break;
            default:
                break;
        }
    });
}

}  // namespace tw::cypher
