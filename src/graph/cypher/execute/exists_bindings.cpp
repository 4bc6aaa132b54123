/*
 * Refuses a query whose EXISTS reuses a name bound by the rows it reads in a way that cannot join
 * that binding. refuse_exists_reuses walks each clause with the names in scope, and hands each
 * EXISTS found there to refuse_reuses. That check uses the scope of the incoming rows or, for a
 * WITH's own WHERE, the scope after that WITH's items. refuse_reuses fails on the first use that
 * bound_reuse_fault rejects.
 */
#include "graph/cypher/execute/exists_bindings.h"

#include <algorithm>
#include <optional>

#include "graph/cypher/execute/bound_variable_kinds.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/pattern_reads.h"

namespace tw::cypher {
namespace {

// Any clause kind other than With is read as a FusedOptionalMatchAggregate and its WITH items.
const std::vector<ProjectionItem>& with_items(const Clause& clause) {
    return clause.kind == ClauseKind::With
               ? clause.as<WithClause>().items
               : clause.as<FusedOptionalMatchAggregate>().with_clause.items;
}

void refuse_reuses(const pred::Exists& exists, const NameScope& scope) {
    std::vector<VariableUse> uses;
    for (const Pattern& pattern : exists.patterns) add_pattern_variable_uses(pattern, uses);
    for (const VariableUse& use : uses) {
        const std::optional<VariableKind> bound = scope.binding(use.name);
        // A name the scope does not bind is a fresh variable of the EXISTS and is allowed.
        if (!bound) continue;
        if (auto fault = bound_reuse_fault(use.name, *bound, use.kind)) fail(*fault);
    }
}

}  // namespace

void refuse_exists_reuses(const std::vector<Clause>& clauses) {
    // Most queries hold no EXISTS: they need no walk of names.
    if (std::none_of(clauses.begin(), clauses.end(),
                     [](const Clause& clause) { return has_exists(clause); })) {
        return;
    }
    walk_branch_scope(clauses, [](const Clause& clause, const NameScope& scope) {
        std::optional<NameScope> projected;  // a WITH's own WHERE reads its rows
        for_each_exists(clause, [&](const pred::Exists& exists, ExistsPlace place) {
            if (place == ExistsPlace::Rows) return refuse_reuses(exists, scope);
            // Built once per clause, on the first EXISTS reading the WITH's output, and reused for
            // any later one in that clause.
            if (!projected) {
                projected = scope;
                projected->project(with_items(clause));
            }
            refuse_reuses(exists, *projected);
        });
    });
}

}  // namespace tw::cypher
