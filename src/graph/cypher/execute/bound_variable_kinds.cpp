/*
 * Checks, before a clause's patterns run over earlier rows, that each variable the clause reuses
 * is bound on the rows as the kind its pattern uses. check_bound_variable_kinds gets the clause's
 * uses and passes each row to bound_kind_fault, which asks bound_reuse_fault about each bound use.
 * The first refusal found goes to fail.
 */
#include "graph/cypher/execute/bound_variable_kinds.h"

#include <optional>
#include <vector>

#include "graph/cypher/execute/executor.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {
namespace {

std::optional<VariableKind> bound_kind(const ResultRow& row, std::string_view name) {
    // When a name sits in several maps, the node map is checked first, then edges, then paths; a
    // name in none is skipped by the caller.
    if (row.node_bindings.find(name)) return VariableKind::Node;
    if (row.edge_bindings.find(name)) return VariableKind::Relationship;
    if (row.path_bindings.find(name)) return VariableKind::Path;
    return std::nullopt;
}

}  // namespace

void check_bound_variable_kinds(const Clause& clause, const ResultSet& rows) {
    const std::vector<VariableUse> uses = variable_uses(clause);
    if (uses.empty()) return;
    for (const ResultRow& row : rows.rows) {
        if (auto fault = bound_kind_fault(uses, row)) fail(*fault);
    }
}

std::optional<std::string> bound_kind_fault(std::span<const VariableUse> uses,
                                            const ResultRow& row) {
    for (const VariableUse& use : uses) {
        const std::optional<VariableKind> bound = bound_kind(row, use.name);
        if (!bound) continue;
        if (auto fault = bound_reuse_fault(use.name, *bound, use.kind)) return fault;
    }
    return std::nullopt;
}

std::optional<std::string> bound_reuse_fault(std::string_view name, VariableKind bound,
                                             VariableKind used) {
    // A variable-length binding counts as the path a row holds it as.
    if (bound == VariableKind::VariableLength) bound = VariableKind::Path;
    if (bound != used) return variable_kind_clash(name, bound, used);
    // Even a path reused as a path is refused, since a bound path cannot be joined.
    if (used == VariableKind::Path) return variable_named_twice(name, used);
    return std::nullopt;
}

}  // namespace tw::cypher
