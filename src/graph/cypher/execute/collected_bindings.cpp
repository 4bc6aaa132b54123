#include "graph/cypher/execute/collected_bindings.h"

#include <string>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/variable_kinds.h"
#include "graph/expr/aggregate_names.h"

namespace tw::cypher {
namespace {

// The kind each name stands for where a clause runs.
using NameKinds = TextMap<VariableKind>;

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

void refuse_items(const std::vector<ProjectionItem>& items, const NameKinds& kinds) {
    for (const ProjectionItem& item : items) {
        for_each_aggregate_call(item.expression, [&](const expr::FunctionCall& call) {
            if (!is_collect(call) || call.args.empty()) return;
            const auto* variable = call.args[0].get_if<expr::Variable>();
            if (!variable) return;
            const auto found = kinds.find(variable->name);
            if (found != kinds.end() && found->second != VariableKind::Node) {
                fail_collect(variable->name, found->second);
            }
        });
    }
}

// The names after a WITH of `items`, as its rows hold them. A grouping WITH
// makes new rows that carry the bindings of its plain variables (under the
// variable's name, whatever the alias); any other WITH keeps its rows'
// bindings. Either way an item that passes no binding on writes a value
// under its column name, which hides a binding of that name.
void project(const std::vector<ProjectionItem>& items, NameKinds& kinds) {
    const ProjectionColumns columns = projection_columns(items);
    if (columns.any_aggregate) {
        NameKinds carried;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto* variable = items[i].expression.get_if<expr::Variable>();
            if (columns.aggregated[i] || !variable) continue;
            if (const auto found = kinds.find(variable->name); found != kinds.end()) {
                carried.insert(*found);
            }
        }
        kinds = std::move(carried);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!columns.own_variable[i]) kinds.erase(columns.names[i]);
    }
}

void bind(const Clause& clause, NameKinds& kinds) {
    for (const VariableUse& use : variable_uses(clause)) {
        kinds[std::string(use.name)] = use.kind;
    }
}

void refuse_in_branch(const std::vector<Clause>& clauses) {
    NameKinds kinds;
    for (const Clause& clause : clauses) {
        bind(clause, kinds);
        switch (clause.kind) {
            case ClauseKind::Return:
                refuse_items(clause.as<ReturnClause>().items, kinds);
                break;
            case ClauseKind::With:
                refuse_items(clause.as<WithClause>().items, kinds);
                project(clause.as<WithClause>().items, kinds);
                break;
            case ClauseKind::FusedOptionalMatchAggregate: {
                const WithClause& with = clause.as<FusedOptionalMatchAggregate>().with_clause;
                refuse_items(with.items, kinds);
                project(with.items, kinds);
                break;
            }
            case ClauseKind::Unwind:
                kinds.erase(clause.as<UnwindClause>().alias);
                break;
            case ClauseKind::Union:
                // The query after UNION starts from no names.
                refuse_in_branch(clause.as<UnionClause>().query->clauses);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void refuse_collected_bindings(const CypherQuery& query) {
    refuse_in_branch(query.clauses);
}

}  // namespace tw::cypher
