/*
 * Walks every expression and predicate that each clause reads, recursing through their parts. It
 * fails on the first function call whose lookup name is neither an aggregate nor a scalar function
 * the dialect knows.
 */
#include "graph/cypher/execute/unknown_functions.h"

#include <string>

#include "graph/cypher/execute/functions.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/clause_reads.h"

namespace tw::cypher {
namespace {

// Declared ahead of its definition so the two overloads can recurse into each other, because
// expressions hold predicates and predicates hold expressions.
void check(const Predicate& predicate);

void check(const Expression& expression) {
    if (const auto* call = expression.get_if<expr::FunctionCall>()) {
        const std::string name = function_lookup_name(call->name);
        if (!is_aggregate_name(name) && !find_scalar_function(name)) {
            // The message names the function as written in the query, not the name used for the
            // lookup.
            fail("Unknown function: " + call->name);
        }
    }
    for_each_part(
        expression, [](const Expression& part) { check(part); },
        [](const Predicate& part) { check(part); });
}

void check(const Predicate& predicate) {
    for_each_part(
        predicate, [](const Expression& part) { check(part); },
        [](const Predicate& part) { check(part); });
}

}  // namespace

void refuse_unknown_functions(const std::vector<Clause>& clauses) {
    for (const Clause& clause : clauses) {
        for_each_clause_read(
            clause, [](const Expression& expression, ReadPlace) { check(expression); },
            [](const Predicate& predicate, ReadPlace) { check(predicate); });
    }
}

}  // namespace tw::cypher
