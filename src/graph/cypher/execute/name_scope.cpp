/*
 * Each name maps to one Held entry in `held_`, and every query reads that entry through find. A
 * pattern clause sets bindings through bind_pattern_variables. pass_on sends WITH, RETURN and the
 * fused form to project, and sends UNWIND to give_value. project works in three steps that must
 * stay in this order: it reads what every item passes on from the incoming names, then, with
 * aggregates, rebuilds the map from the grouping keys, and last writes the items' values.
 * hold_value is the one place a value replaces a binding.
 */
#include "graph/cypher/execute/name_scope.h"

#include <algorithm>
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

bool NameScope::holds_value(std::string_view name) const {
    const Held* held = find(name);
    return held && held->value;
}

const NameScope::PassedBinding* NameScope::value_passed_from(std::string_view name) const {
    const Held* held = find(name);
    // A name whose value was later replaced by a value from no binding answers nullptr, because
    // hold_value clears value_from each time.
    return held && held->value && held->value_from ? &*held->value_from : nullptr;
}

bool NameScope::dropped_beside_star(std::string_view name) const {
    const Held* held = find(name);
    // A flagged name that gains a binding or a value afterwards answers false, although the flag
    // itself is never cleared.
    return held && held->dropped_beside_star && !held->binding && !held->value;
}

bool NameScope::stands_for_binding(std::string_view name) const {
    const Held* held = find(name);
    return held && held->binding && !held->value;
}

void NameScope::bind_pattern_variables(const Clause& clause) {
    for (const VariableUse& use : variable_uses(clause)) {
        // Only the binding is set. A name that already holds a value keeps it, so
        // stands_for_binding answers false for it until a projection passes the binding on.
        held_[std::string(use.name)].binding = use.kind;
    }
}

void NameScope::project(const std::vector<ProjectionItem>& items) {
    const ProjectionColumns columns = projection_columns(items);
    // What each item passes on reads the rows that come in: the binding a
    // bare variable stands for, and the binding a value came from.
    std::vector<std::string> passed_from(items.size());
    std::vector<std::optional<PassedBinding>> value_from(items.size());
    // This loop runs before `held_` changes, so every item reads the incoming rows. Example: with
    // n bound to a node, `WITH n AS a` gives passed_from "n" and value_from {n, kind of n, n}. A
    // following `WITH a AS m` leaves passed_from empty and gives value_from {n, kind of n, a}.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto* variable = items[i].expression.get_if<expr::Variable>();
        if (!variable) continue;
        if (stands_for_binding(variable->name)) {
            passed_from[i] = variable->name;
            value_from[i] = PassedBinding{variable->name, *binding(variable->name), variable->name};
        } else if (const PassedBinding* from = value_passed_from(variable->name)) {
            value_from[i] = PassedBinding{from->name, from->kind, variable->name};
        }
    }
    // The map is built anew: only the non-aggregated bare variables that stand for a binding keep
    // it, under the variable's own name.
    if (columns.any_aggregate) {
        TextMap<Held> grouped;
        for (size_t i = 0; i < items.size(); ++i) {
            if (columns.aggregated[i] || passed_from[i].empty()) continue;
            // binding() still reads the old `held_`, since `grouped` only replaces it below.
            grouped[passed_from[i]].binding = binding(passed_from[i]);
        }
        const bool star = std::any_of(items.begin(), items.end(), [](const ProjectionItem& item) {
            return item.expression.get_if<expr::Star>() != nullptr;
        });
        // `*` reads as "every name" to many: a later write through a name it
        // dropped says so.
        if (star) {
            for (const auto& [name, held] : held_) {
                // The dropped name gets the flag and nothing else, which is exactly what
                // dropped_beside_star requires to answer true.
                if ((held.binding || held.value) && !grouped.contains(name)) {
                    grouped[name].dropped_beside_star = true;
                }
            }
        }
        held_ = std::move(grouped);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // An item that is the bare variable of its own name and passes a binding (`WITH n`) keeps
        // that binding and gets no value. Every other item's column name holds a value from here
        // on.
        if (columns.own_variable[i] && !passed_from[i].empty()) continue;
        hold_value(columns.names[i]).value_from = std::move(value_from[i]);
    }
}

NameScope::Held& NameScope::hold_value(std::string_view name) {
    Held& held = held_[std::string(name)];
    // dropped_beside_star is left as it was, and the check in dropped_beside_star ignores it once
    // a value is held.
    held.binding.reset();
    held.value = true;
    held.value_from.reset();
    return held;
}

void NameScope::give_value(std::string_view name) {
    hold_value(name);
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
