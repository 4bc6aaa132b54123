#include "graph/cypher/execute/name_scope.h"

#include <string>
#include <utility>

#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {

const NameScope::Held* NameScope::find(std::string_view name) const {
    const auto found = held_.find(name);
    return found == held_.end() ? nullptr : &found->second;
}

std::optional<VariableKind> NameScope::binding(std::string_view name) const {
    const Held* held = find(name);
    return held ? held->binding : std::nullopt;
}

bool NameScope::stands_for_binding(std::string_view name) const {
    const Held* held = find(name);
    return held && held->binding && !held->value;
}

void NameScope::bind_pattern_variables(const Clause& clause) {
    for (const VariableUse& use : variable_uses(clause)) {
        held_[std::string(use.name)].binding = use.kind;
    }
}

void NameScope::project(const std::vector<ProjectionItem>& items) {
    for (const ProjectionItem& item : items) {
        if (item.expression.get_if<expr::Star>()) return;
    }
    const ProjectionColumns columns = projection_columns(items);
    if (columns.any_aggregate) {
        TextMap<Held> grouped;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto* variable = items[i].expression.get_if<expr::Variable>();
            if (columns.aggregated[i] || !variable || !stands_for_binding(variable->name)) continue;
            grouped[variable->name].binding = binding(variable->name);
        }
        held_ = std::move(grouped);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (columns.own_variable[i] && stands_for_binding(columns.names[i])) continue;
        held_[columns.names[i]].value = true;
    }
}

void NameScope::give_value(std::string_view name) {
    held_[std::string(name)].value = true;
}

void NameScope::pass_on(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::With:
            project(clause.as<WithClause>().items);
            break;
        case ClauseKind::Return:
            project(clause.as<ReturnClause>().items);
            break;
        case ClauseKind::FusedOptionalMatchAggregate:
            project(clause.as<FusedOptionalMatchAggregate>().with_clause.items);
            break;
        case ClauseKind::Unwind:
            give_value(clause.as<UnwindClause>().alias);
            break;
        default:
            break;
    }
}

}  // namespace tw::cypher
