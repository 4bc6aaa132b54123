#include <array>

#include "graph/cypher/executor/clauses.h"

namespace tw::cypher {
namespace {

ResultSet refuse_mutation(const CypherExecutor&, const Clause&, ResultSet) {
    fail("Mutation clauses cannot be executed in read-only mode");
}

// Clause kinds whose runners are still to come.
ResultSet not_supported(const CypherExecutor&, const Clause& clause, ResultSet) {
    static constexpr std::array<const char*, 16> kNames = {
        "MATCH",  "OPTIONAL MATCH", "WHERE",  "RETURN",        "WITH",   "ORDER BY",
        "SKIP",   "LIMIT",          "UNWIND", "UNION",         "CREATE", "SET",
        "DELETE", "REMOVE",         "MERGE",  "OPTIONAL MATCH"};
    fail(std::string(kNames[static_cast<size_t>(clause.kind)]) + " is not supported yet");
}

// Indexed by ClauseKind.
constexpr std::array<ClauseRunner, 16> kRunners = {
    run_match,                 // Match
    run_optional_match,        // OptionalMatch
    run_where,                 // Where
    run_return,                // Return
    run_with,                  // With
    not_supported,             // OrderBy
    not_supported,             // Skip
    not_supported,             // Limit
    not_supported,             // Unwind
    not_supported,             // Union
    refuse_mutation,           // Create
    refuse_mutation,           // Set
    refuse_mutation,           // Delete
    refuse_mutation,           // Remove
    refuse_mutation,           // Merge
    run_fused_optional_match,  // FusedOptionalMatchAggregate
};

}  // namespace

ClauseRunner clause_runner(ClauseKind kind) {
    return kRunners[static_cast<size_t>(kind)];
}

}  // namespace tw::cypher
