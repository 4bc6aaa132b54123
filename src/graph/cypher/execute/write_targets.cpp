#include "graph/cypher/execute/write_targets.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/node_field_names.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {
namespace {

// What a name may hold at a point of the query, as bits: rows may differ
// (a WITH that aliases onto a bound name leaves both its value and the
// binding), so a name may hold several.
constexpr uint8_t kNothing = 0;
constexpr uint8_t kNode = 1;
constexpr uint8_t kRelationship = 2;
constexpr uint8_t kPath = 4;
constexpr uint8_t kValue = 8;

uint8_t held_as(VariableKind kind) noexcept {
    switch (kind) {
        case VariableKind::Node:
            return kNode;
        case VariableKind::Relationship:
            return kRelationship;
        case VariableKind::VariableLength:
        case VariableKind::Path:
            break;
    }
    return kPath;
}

// The names the clauses so far have bound, each with what it may hold. The
// names point into the query, which outlives the check.
class Scope {
  public:
    uint8_t held(std::string_view name) const {
        const auto found = held_.find(name);
        return found == held_.end() ? kNothing : found->second;
    }

    // The variables of a pattern clause's patterns.
    void bind_pattern_variables(const Clause& clause) {
        for (const VariableUse& use : variable_uses(clause)) held_[use.name] |= held_as(use.kind);
    }

    void bind_value(std::string_view name) { held_[name] |= kValue; }

    // A WITH or RETURN: a bare variable under its own name passes on what
    // it holds, any other item gives its alias a value. Without aggregates
    // every row keeps its other names; with them, a row is made per group
    // and holds the items only.
    void project(const std::vector<ProjectionItem>& items) {
        bool aggregates = false;
        for (const ProjectionItem& item : items) {
            if (item.expression.get_if<expr::Star>()) return;
            aggregates = aggregates || contains_aggregate(item.expression);
        }
        HashMap<std::string_view, uint8_t> projected;
        for (const ProjectionItem& item : items) {
            const auto* variable = item.expression.get_if<expr::Variable>();
            if (variable && (!item.alias || *item.alias == variable->name)) {
                const uint8_t passed = held(variable->name);
                projected[variable->name] |= passed == kNothing ? kValue : passed;
            } else if (item.alias) {
                projected[*item.alias] |= kValue;
            }
        }
        if (aggregates) held_.clear();
        for (const auto& [name, held] : projected) held_[name] |= held;
    }

  private:
    HashMap<std::string_view, uint8_t> held_;
};

// An item on `id` or the node type fails on its own, whatever it names, and
// before its name is looked at; it is left to that failure.
bool writes_own_field(std::string_view property) {
    return property == "id" || node_field_of(property) == NodeField::Type;
}

void check_property_target(const Scope& scope, const std::string& variable,
                           std::string_view property, std::string_view clause) {
    if (writes_own_field(property) || (scope.held(variable) & kNode)) return;
    fail(not_bound_to_node(variable, clause));
}

void check_set_items(const Scope& scope, const std::vector<SetItem>& items) {
    for (const SetItem& item : items) {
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
    Scope scope;
    for (const Clause& clause : clauses) {
        switch (clause.kind) {
            case ClauseKind::Match:
            case ClauseKind::OptionalMatch:
            case ClauseKind::Create:
                scope.bind_pattern_variables(clause);
                break;
            case ClauseKind::FusedOptionalMatchAggregate:
                scope.bind_pattern_variables(clause);
                scope.project(clause.as<FusedOptionalMatchAggregate>().with_clause.items);
                break;
            case ClauseKind::Merge: {
                scope.bind_pattern_variables(clause);
                const auto& merge = clause.as<MergeClause>();
                if (merge.on_create) check_set_items(scope, *merge.on_create);
                if (merge.on_match) check_set_items(scope, *merge.on_match);
                break;
            }
            case ClauseKind::With:
                scope.project(clause.as<WithClause>().items);
                break;
            case ClauseKind::Return:
                scope.project(clause.as<ReturnClause>().items);
                break;
            case ClauseKind::Unwind:
                scope.bind_value(clause.as<UnwindClause>().alias);
                break;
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
                    const auto* variable = expression.get_if<expr::Variable>();
                    if (variable && !(scope.held(variable->name) & (kNode | kRelationship))) {
                        fail(not_bound_for_delete(variable->name));
                    }
                }
                break;
            case ClauseKind::Union:
                return;
            default:
                break;
        }
    }
}

}  // namespace tw::cypher
