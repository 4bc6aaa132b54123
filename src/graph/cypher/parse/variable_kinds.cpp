/*
 * Lists the variable names a clause writes, each tagged with the kind it introduces, and passes
 * that list to variable_reuse_fault, throwing any message it returns as a value error. MATCH-like
 * clauses contribute their path names and pattern variables, and CREATE and MERGE contribute node
 * and relationship names. Every other clause contributes nothing and so always passes.
 */
#include "graph/cypher/parse/variable_kinds.h"

#include "datatypes/errors.h"

namespace tw::cypher {
namespace {

void add_match_uses(const MatchClause& match, std::vector<VariableUse>& uses) {
    for (const PathAssignment& path : match.path_assignments) {
        uses.push_back({path.variable, VariableKind::Path});
    }
    for (const Pattern& pattern : match.patterns) add_pattern_variable_uses(pattern, uses);
}

// Unnamed nodes and edges add nothing, so only names the query actually writes are checked.
void add_create_uses(const CreatePattern& pattern, std::vector<VariableUse>& uses) {
    for (const CreateElement& element : pattern.elements) {
        if (const auto* node = std::get_if<CreateNodePattern>(&element)) {
            if (node->variable) uses.push_back({*node->variable, VariableKind::Node});
        } else if (const auto& edge = std::get<CreateEdgePattern>(element); edge.variable) {
            uses.push_back({*edge.variable, VariableKind::Relationship});
        }
    }
}

void refuse_faulty_reuse(const std::vector<VariableUse>& uses) {
    if (auto fault = variable_reuse_fault(uses)) throw value_error(*fault);
}

}  // namespace

std::vector<VariableUse> variable_uses(const Clause& clause) {
    std::vector<VariableUse> uses;
    switch (clause.kind) {
        case ClauseKind::Match:
        case ClauseKind::OptionalMatch:
            add_match_uses(clause.as<MatchClause>(), uses);
            break;
        // The fused form is checked through the MATCH clause it wraps.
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

void check_clause_variable_kinds(const Clause& clause) {
    refuse_faulty_reuse(variable_uses(clause));
}

void check_pattern_variable_kinds(const std::vector<Pattern>& patterns) {
    if (auto fault = pattern_reuse_fault(patterns)) throw value_error(*fault);
}

}  // namespace tw::cypher
