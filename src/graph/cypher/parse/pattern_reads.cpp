/*
 * Finds the EXISTS conditions nested anywhere in a clause and decides from them whether a clause
 * reads graph patterns. for_each_clause_read hands over each top-level expression or condition of
 * the clause with its ReadPlace. The two visit_exists overloads then walk down through the parts
 * with for_each_part and call the visitor at each Exists. has_exists, reads_patterns and
 * any_reads_patterns build on that walk.
 */
#include "graph/cypher/parse/pattern_reads.h"

namespace tw::cypher {
namespace {

// Declared ahead because the two overloads call each other.
void visit_exists(const Predicate& predicate, ReadPlace place, const ExistsVisitor& visit);

void visit_exists(const Expression& expression, ReadPlace place, const ExistsVisitor& visit) {
    for_each_part(
        expression, [&](const Expression& part) { visit_exists(part, place, visit); },
        [&](const Predicate& part) { visit_exists(part, place, visit); });
}

void visit_exists(const Predicate& predicate, ReadPlace place, const ExistsVisitor& visit) {
    // The visitor receives the Exists with the place given by the clause, and the Exists's own
    // parts are not walked.
    if (const auto* exists = predicate.get_if<pred::Exists>()) return visit(*exists, place);
    for_each_part(
        predicate, [&](const Expression& part) { visit_exists(part, place, visit); },
        [&](const Predicate& part) { visit_exists(part, place, visit); });
}

}  // namespace

void for_each_exists(const Clause& clause, const ExistsVisitor& visit) {
    for_each_clause_read(
        clause,
        [&](const Expression& expression, ReadPlace place) {
            visit_exists(expression, place, visit);
        },
        [&](const Predicate& predicate, ReadPlace place) {
            visit_exists(predicate, place, visit);
        });
}

bool has_exists(const Clause& clause) {
    bool found = false;
    // Walks the whole clause even after the first match.
    for_each_exists(clause, [&](const pred::Exists&, ExistsPlace) { found = true; });
    return found;
}

bool reads_patterns(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Where:
        case ClauseKind::Return:
        case ClauseKind::With:
        case ClauseKind::OrderBy:
        case ClauseKind::Skip:
        case ClauseKind::Limit:
        case ClauseKind::Unwind:
            // For these kinds only an EXISTS counts: `RETURN n.x` gives false, and `WHERE EXISTS {
            // ... }` gives true. All other kinds, including writing clauses and UNION, give true.
            return has_exists(clause);
        default:
            return true;
    }
}

// An empty span gives false.
bool any_reads_patterns(std::span<const Clause> clauses) {
    for (const Clause& clause : clauses) {
        if (reads_patterns(clause)) return true;
    }
    return false;
}

}  // namespace tw::cypher
