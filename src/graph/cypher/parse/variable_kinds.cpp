#include "graph/cypher/parse/variable_kinds.h"

#include "datatypes/errors.h"
#include "datatypes/hash_map.h"

namespace tw::cypher {
namespace {

const char* kind_text(VariableKind kind) noexcept {
    switch (kind) {
        case VariableKind::Node:
            return "a node";
        case VariableKind::Relationship:
            return "a relationship";
        case VariableKind::VariableLength:
            return "a variable-length relationship";
        case VariableKind::Path:
            break;
    }
    return "a path";
}

void add_match_uses(const MatchClause& match, std::vector<VariableUse>& uses) {
    for (const PathAssignment& path : match.path_assignments) {
        uses.push_back({path.variable, VariableKind::Path});
    }
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            if (const auto* node = std::get_if<NodePattern>(&element)) {
                if (node->variable) uses.push_back({*node->variable, VariableKind::Node});
            } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
                uses.push_back({*edge.variable, edge.var_length ? VariableKind::VariableLength
                                                                : VariableKind::Relationship});
            }
        }
    }
}

void add_create_uses(const CreatePattern& pattern, std::vector<VariableUse>& uses) {
    for (const CreateElement& element : pattern.elements) {
        if (const auto* node = std::get_if<CreateNodePattern>(&element)) {
            if (node->variable) uses.push_back({*node->variable, VariableKind::Node});
        } else if (const auto& edge = std::get<CreateEdgePattern>(element); edge.variable) {
            uses.push_back({*edge.variable, VariableKind::Relationship});
        }
    }
}

}  // namespace

std::vector<VariableUse> variable_uses(const Clause& clause) {
    std::vector<VariableUse> uses;
    switch (clause.kind) {
        case ClauseKind::Match:
        case ClauseKind::OptionalMatch:
            add_match_uses(clause.as<MatchClause>(), uses);
            break;
        case ClauseKind::FusedOptionalMatchAggregate:
            add_match_uses(clause.as<FusedOptionalMatchAggregate>().match_clause, uses);
            break;
        case ClauseKind::Create:
            for (const CreatePattern& pattern : clause.as<std::vector<CreatePattern>>()) {
                add_create_uses(pattern, uses);
            }
            break;
        case ClauseKind::Merge:
            add_create_uses(clause.as<MergeClause>().pattern, uses);
            break;
        default:
            break;
    }
    return uses;
}

std::string variable_kind_clash(std::string_view name, VariableKind bound, VariableKind used) {
    return "Variable `" + std::string(name) + "` already names " + kind_text(bound) +
           " and cannot name " + kind_text(used);
}

void check_clause_variable_kinds(const Clause& clause) {
    HashMap<std::string_view, VariableKind> first_kind;
    for (const VariableUse& use : variable_uses(clause)) {
        const auto [it, added] = first_kind.emplace(use.name, use.kind);
        if (!added && it->second != use.kind) {
            throw value_error(variable_kind_clash(use.name, it->second, use.kind));
        }
    }
}

}  // namespace tw::cypher
