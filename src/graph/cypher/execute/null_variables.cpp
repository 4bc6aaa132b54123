/*
 * Tells, row by row, which pattern variables stand for null, and fills them in when an OPTIONAL
 * MATCH finds nothing. A name counts as null only when the row's value under it is null and no
 * node, relationship or path is bound under the same name, so a binding always wins over a value;
 * a name the row holds in neither way is free for a pattern to bind.
 */
#include "graph/cypher/execute/null_variables.h"

#include <optional>
#include <string>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {
namespace {

// A name is held if it is present either way, as any value (null or not) or as a binding; only
// names held in neither way get a null, so an existing value is never overwritten.
bool holds_any(const ResultRow& row, std::string_view name) {
    return row.values.find(name) || row.binds(name);
}

void hold_as_null_if_new(ResultRow& row, const std::optional<std::string>& name) {
    if (name && !holds_any(row, *name)) row.values.set(*name, Value::null());
}

const std::optional<std::string>& variable_of(const PatternElement& element) {
    if (const auto* node = std::get_if<NodePattern>(&element)) return node->variable;
    return std::get<EdgePattern>(element).variable;
}

}  // namespace

bool holds_null(const ResultRow& row, std::string_view name) {
    const Value* value = row.values.find(name);
    return value && value->is_null() && !row.binds(name);
}

bool meets_null(const ResultRow& row, const Pattern& pattern) {
    // Most rows hold no values at all: nothing to look up then.
    if (row.values.empty()) return false;
    for (const PatternElement& element : pattern.elements) {
        const std::optional<std::string>& name = variable_of(element);
        if (name && holds_null(row, *name)) return true;
    }
    return false;
}

bool meets_null(const ResultRow& row, const MatchClause& match) {
    for (const Pattern& pattern : match.patterns) {
        if (meets_null(row, pattern)) return true;
    }
    return false;
}

// A name that repeats across elements or patterns is set once: the later hold_as_null_if_new finds
// the null the earlier one wrote. Path variables of the clause get a null as well.
void hold_new_variables_as_null(ResultRow& row, const MatchClause& match) {
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            hold_as_null_if_new(row, variable_of(element));
        }
    }
    for (const PathAssignment& assignment : match.path_assignments) {
        hold_as_null_if_new(row, assignment.variable);
    }
}

// With clause text "CREATE" and variable m, the message reads "Cannot CREATE through 'm': it is
// null ..." and ends by suggesting WHERE m IS NOT NULL.
void refuse_null_endpoint(const ResultRow& row, const std::optional<std::string>& variable,
                          std::string_view clause) {
    if (!variable || !holds_null(row, *variable)) return;
    fail("Cannot " + std::string(clause) + " through '" + *variable +
         "': it is null (its OPTIONAL MATCH found nothing); skip such rows with WHERE " +
         *variable + " IS NOT NULL");
}

}  // namespace tw::cypher
