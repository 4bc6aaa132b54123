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

// A name for the example of a message, other than the query's `alias`.
std::string example_name(VariableKind kind, std::string_view alias) {
    const char* name = kind == VariableKind::Node           ? "n"
                       : kind == VariableKind::Relationship ? "r"
                                                            : "p";
    const char* other = kind == VariableKind::Node           ? "p"
                        : kind == VariableKind::Relationship ? "k"
                                                             : "w";
    return alias == name ? other : name;
}

// The refusal of a pattern's use of a name the rows hold only as a value,
// saying how to keep the node or relationship instead.
std::string value_reuse_fault(std::string_view name, VariableKind used, const NameScope& scope) {
    const std::string alias(name);
    const std::string start =
        "Variable `" + alias + "` holds a value, not a " + variable_kind_noun(used);
    if (const NameScope::PassedBinding* from = scope.value_passed_from(name)) {
        const char* what = variable_kind_noun(from->kind);
        const std::string passed =
            start + ": `WITH " + from->via + " AS " + alias + "` passes on " +
            (from->kind == VariableKind::Node ? "the node's title" : "null") + ", not the " + what;
        if (from->kind != used) return passed;
        return passed + "; pass the " + what + " on under its own name, `WITH " + from->name +
               "`, and write `" + from->name + "` in the pattern";
    }
    const std::string example = example_name(used, alias);
    const std::string passing = "pass it on under its own name (`WITH " + example +
                                "`, not `WITH " + example + " AS " + alias + "`";
    if (used != VariableKind::Node) {
        return start +
               " (WITH and UNWIND give values), and cannot name one in a pattern; to use a " +
               variable_kind_noun(used) + " again, " + passing + ")";
    }
    // After `UNWIND collect(n) AS x` the node is no longer at hand to pass
    // on, but a value of it may be.
    return start +
           " (WITH and UNWIND give values, and a list, collect() of nodes too, holds values), and "
           "cannot name one in a pattern; to use a node again, " +
           passing + " or `collect(" + example + ")`), or match it by a value it holds (`MATCH (" +
           example + ") WHERE " + example + ".id = " + alias + "`)";
}

// CREATE and MERGE do not join a relationship the rows bind: each writes or
// finds one of its own, and the name would silently move to it.
std::string rebound_relationship_fault(std::string_view name, ClauseKind clause) {
    return variable_named_twice(name, VariableKind::Relationship) +
           (clause == ClauseKind::Create
                ? ": CREATE makes a new relationship; give it a name of its own"
                : ": MERGE does not look for the bound one but finds or makes its own; give it a "
                  "name of its own");
}

bool writes_relationships(ClauseKind kind) {
    return kind == ClauseKind::Create || kind == ClauseKind::Merge;
}

// `clause` is the clause whose pattern makes `uses`; a Match for an EXISTS.
void refuse_uses(std::span<const VariableUse> uses, const NameScope& scope, ClauseKind clause) {
    for (const VariableUse& use : uses) {
        if (const std::optional<VariableKind> bound = scope.binding(use.name)) {
            if (auto fault = bound_reuse_fault(use.name, *bound, use.kind)) fail(*fault);
            if (use.kind == VariableKind::Relationship && writes_relationships(clause)) {
                fail(rebound_relationship_fault(use.name, clause));
            }
        } else if (scope.holds_value(use.name)) {
            fail(value_reuse_fault(use.name, use.kind, scope));
        }
    }
}

void refuse_exists_uses(const pred::Exists& exists, const NameScope& scope) {
    std::vector<VariableUse> uses;
    for (const Pattern& pattern : exists.patterns) add_pattern_variable_uses(pattern, uses);
    refuse_uses(uses, scope, ClauseKind::Match);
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
            refuse_uses(variable_uses(clause), incoming, clause.kind);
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
