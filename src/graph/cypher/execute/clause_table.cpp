#include <array>

#include "graph/cypher/execute/clauses.h"

namespace tw::cypher {
namespace {

ResultSet refuse_mutation(const CypherExecutor&, const Clause&, ResultSet) {
    fail(kWriteInReadOnlyRun);
}

// Indexed by ClauseKind.
constexpr std::array<ClauseRunner, 16> kRunners = {
    run_match,                     // Match
    run_optional_match,            // OptionalMatch
    run_where,                     // Where
    run_return,                    // Return
    run_with,                      // With
    run_order_by,                  // OrderBy
    run_skip,                      // Skip
    run_limit,                     // Limit
    run_unwind,                    // Unwind
    run_union,                     // Union
    refuse_mutation,               // Create
    refuse_mutation,               // Set
    refuse_mutation,               // Delete
    refuse_mutation,               // Remove
    refuse_mutation,               // Merge
    run_optional_match_then_with,  // FusedOptionalMatchAggregate
};

}  // namespace

ClauseRunner clause_runner(ClauseKind kind) {
    return kRunners[static_cast<size_t>(kind)];
}

}  // namespace tw::cypher
