#include "graph/cypher/execute/pattern_name_reuses.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/cypher/execute/bound_variable_kinds.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/name_scope.h"
#include "graph/cypher/parse/pattern_reads.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {
namespace {

// The refusal of a pattern's use of a name the rows hold only as a value,
// saying how to keep the node or relationship instead.
std::string value_reuse_fault(std::string_view name, VariableKind used, const NameScope& scope) {
    const std::string alias(name);
    const std::string start =
        "Variable `" + alias + "` holds a value, not a " + variable_kind_noun(used);
    if (const NameScope::PassedBinding* from = scope.value_passed_from(name)) {
        const char* what = variable_kind_noun(from->kind);
        const std::string passed =
            start + ": `WITH " + from->name + " AS " + alias + "` passes on " +
            (from->kind == VariableKind::Node ? "the node's title" : "null") + ", not the " + what;
        if (from->kind != used) return passed;
        return passed + "; pass the " + what + " on under its own name, `WITH " + from->name +
               "`, and write `" + from->name + "` in the pattern";
    }
    const char* example = used == VariableKind::Node           ? "n"
                          : used == VariableKind::Relationship ? "r"
                                                               : "p";
    std::string advice = "`WITH " + std::string(example) + "`";
    if (example != alias) advice += ", not `WITH " + std::string(example) + " AS " + alias + "`";
    return start + " (WITH and UNWIND give values), and cannot name one in a pattern; to use a " +
           variable_kind_noun(used) + " again, pass it on under its own name (" + advice + ")";
}

void refuse_uses(std::span<const VariableUse> uses, const NameScope& scope) {
    for (const VariableUse& use : uses) {
        if (const std::optional<VariableKind> bound = scope.binding(use.name)) {
            if (auto fault = bound_reuse_fault(use.name, *bound, use.kind)) fail(*fault);
        } else if (scope.holds_value(use.name)) {
            fail(value_reuse_fault(use.name, use.kind, scope));
        }
    }
}

void refuse_exists_uses(const pred::Exists& exists, const NameScope& scope) {
    std::vector<VariableUse> uses;
    for (const Pattern& pattern : exists.patterns) add_pattern_variable_uses(pattern, uses);
    refuse_uses(uses, scope);
}

const std::vector<ProjectionItem>& with_items(const Clause& clause) {
    return clause.kind == ClauseKind::With
               ? clause.as<WithClause>().items
               : clause.as<FusedOptionalMatchAggregate>().with_clause.items;
}

}  // namespace

void refuse_pattern_name_reuses(const std::vector<Clause>& clauses) {
    // The first clause's pattern meets no name; only its EXISTS and the
    // patterns after it can reuse one. Most short queries need no walk.
    if (clauses.empty()) return;
    const std::span<const Clause> later = std::span<const Clause>(clauses).subspan(1);
    if (!has_exists(clauses.front()) && !any_reads_patterns(later)) return;
    walk_branch_scope(
        clauses,
        [](const Clause& clause, const NameScope& incoming) {
            refuse_uses(variable_uses(clause), incoming);
        },
        [](const Clause& clause, const NameScope& scope) {
            std::optional<NameScope> projected;  // a WITH's own WHERE reads its rows
            for_each_exists(clause, [&](const pred::Exists& exists, ExistsPlace place) {
                if (place == ExistsPlace::Rows) return refuse_exists_uses(exists, scope);
                if (!projected) {
                    projected = scope;
                    projected->project(with_items(clause));
                }
                refuse_exists_uses(exists, *projected);
            });
        });
}

}  // namespace tw::cypher
