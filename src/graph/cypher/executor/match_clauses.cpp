// MATCH, OPTIONAL MATCH, the fused OPTIONAL MATCH + count and shortestPath.
// Every incoming row is extended by the joined matches of the clause's
// patterns: a pattern runs with the nodes that the row and the patterns
// before it bound, and a match must agree with the row's node and edge
// bindings.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/aggregates.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/shortest_path.h"
#include "graph/cypher/pattern_matcher.h"

namespace tw::cypher {
namespace {

// Names the row does not bind to a node or edge always agree; otherwise the match must bind the
// same node or the same edge.
bool agrees_with_row(const ResultRow& row, const PatternMatch& match) {
    for (size_t v = 0; v < match.variables.size(); ++v) {
        const std::string& name = match.variables[v];
        const MatchBinding& binding = match.bindings[v];
        if (const NodeIndex* node = row.node_bindings.find(name)) {
            // A row node name that the match binds to an edge or a path also rejects the match.
            if (binding.kind != BindingKind::Node || binding.node != *node) return false;
        }
        if (binding.kind == BindingKind::Edge) {
            const RowEdge* edge = row.edge_bindings.find(name);
            if (edge && edge->edge != binding.edge.edge) return false;
        }
    }
    return true;
}

// Each name goes to the map for its binding kind; set overwrites a name the row already had, which
// agrees_with_row has checked beforehand.
void bind_match_to_row(ResultRow& row, const PatternMatch& match) {
    for (size_t v = 0; v < match.variables.size(); ++v) {
        const std::string& name = match.variables[v];
        const MatchBinding& binding = match.bindings[v];
        switch (binding.kind) {
            case BindingKind::Node:
                row.node_bindings.set(name, binding.node);
                break;
            case BindingKind::Edge:
                row.edge_bindings.set(
                    name, RowEdge{binding.edge.edge, binding.edge.connection_type,
                                  binding.edge.stored_source, binding.edge.stored_target});
                break;
            case BindingKind::Path: {
                RowPath path;
                path.steps.reserve(binding.path.steps.size());
                for (const PathStep& step : binding.path.steps) {
                    path.steps.push_back(RowPathStep{step.node, step.connection_type});
                }
                // hops is the step count of the match's path.
                path.hops = static_cast<uint32_t>(binding.path.steps.size());
                path.source = binding.path.source;
                path.target = binding.path.target;
                row.path_bindings.set(name, std::move(path));
                break;
            }
        }
    }
}

// Appends to `out` a copy of `row` for each accepted match of `pattern`.
void extend_row(const CypherExecutor& executor, const Pattern& pattern, const ResultRow& row,
                std::vector<ResultRow>& out, const TextMap<NodeGate>* gates) {
    // The row's node bindings go to the matcher as bound nodes, so the pattern is matched starting
    // from them.
    RowMatchOptions matching(executor, row);
    matching.options.node_gates = gates;
    try {
        PatternMatcher matcher(executor.graph(), pattern, matching.options);
        // Returns true for every match, accepted or not.
        matcher.run([&](const PatternMatch& match) {
            if (agrees_with_row(row, match)) {
                ResultRow extended;
                // One allocation per map: room for the row's names and the match's.
                extended.node_bindings.reserve(row.node_bindings.size() + match.variables.size());
                extended.node_bindings = row.node_bindings;
                extended.edge_bindings = row.edge_bindings;
                extended.path_bindings = row.path_bindings;
                extended.values = row.values;
                bind_match_to_row(extended, match);
                out.push_back(std::move(extended));
            }
            return true;
        });
    } catch (const PatternShapeError& error) {
        // A malformed pattern surfaces as the executor's own failure, with the matcher's message.
        fail(error.what());
    }
}

// The rows of `row` joined with every pattern of the clause, in row-major
// order: all rows grown from one partial row come before the next one's.
std::vector<ResultRow> join_patterns(const CypherExecutor& executor, const MatchClause& match,
                                     const ResultRow& row,
                                     const TextMap<NodeGate>* gates = nullptr) {
    // Each pattern replaces the working rows with all their extensions: two matches of the first
    // pattern times three each of the second gives six rows.
    std::vector<ResultRow> working{row};
    for (const Pattern& pattern : match.patterns) {
        std::vector<ResultRow> next;
        for (const ResultRow& partial : working)
            extend_row(executor, pattern, partial, next, gates);
        working = std::move(next);
        // Once no row is left, later patterns cannot add any, so they are not run.
        if (working.empty()) break;
    }
    return working;
}

// The matches of `pattern` for `row` that agree with it.
size_t count_agreeing_matches(const CypherExecutor& executor, const Pattern& pattern,
                              const ResultRow& row) {
    // Counts without building rows, so no bindings are copied for a match.
    const RowMatchOptions matching(executor, row);
    size_t count = 0;
    try {
        PatternMatcher matcher(executor.graph(), pattern, matching.options);
        matcher.run([&](const PatternMatch& match) {
            count += agrees_with_row(row, match);
            return true;
        });
    } catch (const PatternShapeError& error) {
        fail(error.what());
    }
    return count;
}

// The name under which a pattern's first variable-length edge is bound.
std::optional<std::string> first_variable_length_name(const Pattern& pattern) {
    for (size_t i = 0; i < pattern.elements.size(); ++i) {
        const auto* edge = std::get_if<EdgePattern>(&pattern.elements[i]);
        if (!edge || !edge->var_length) continue;
        if (edge->variable) return *edge->variable;
        // The generated name uses the element position from one: a variable-length edge at index 2
        // is bound as "__anon_vlpath_3".
        return "__anon_vlpath_" + std::to_string(i + 1);
    }
    return std::nullopt;
}

void bind_path_variables(const MatchClause& match, std::vector<ResultRow>& rows) {
    for (const PathAssignment& assignment : match.path_assignments) {
        // shortestPath assignments, and indexes past the clause's patterns, are left alone here.
        if (assignment.is_shortest_path || assignment.pattern_index >= match.patterns.size()) {
            continue;
        }
        const auto source = first_variable_length_name(match.patterns[assignment.pattern_index]);
        if (!source) continue;
        for (ResultRow& row : rows) {
            // A row without a path under the source name leaves the assigned variable unbound.
            if (const RowPath* path = row.path_bindings.find(*source)) {
                RowPath copy = *path;
                row.path_bindings.set(assignment.variable, std::move(copy));
            }
        }
    }
}

bool starts_with_shortest_path(const MatchClause& match) {
    // Only the first assignment decides whether the clause runs as a shortest path.
    return !match.path_assignments.empty() && match.path_assignments.front().is_shortest_path;
}

}  // namespace

TextMap<NodeIndex> bound_nodes_of(const ResultRow& row) {
    TextMap<NodeIndex> bound;
    for (const auto& [name, node] : row.node_bindings) bound.emplace(name, node);
    return bound;
}

// options.bound_nodes points at this object's own `bound`, so the options are valid only while
// this object lives.
RowMatchOptions::RowMatchOptions(const CypherExecutor& executor, const ResultRow& row)
    : bound(bound_nodes_of(row)) {
    options.params = &executor.params();
    options.bound_nodes = &bound;
}

ResultSet run_match(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& match = clause.as<MatchClause>();
    if (starts_with_shortest_path(match))
        return run_shortest_path(executor, match, std::move(input));
    // Plain MATCH runs with no node gates.
    return match_rows(executor, match, std::move(input), nullptr);
}

ResultSet match_rows(const CypherExecutor& executor, const MatchClause& match, ResultSet input,
                     const TextMap<NodeGate>* gates) {
    ResultSet out;
    out.columns = std::move(input.columns);
    for (const ResultRow& row : input.rows) {
        poll_cancellation();
        std::vector<ResultRow> joined = join_patterns(executor, match, row, gates);
        // Moving the first row batch into an empty result avoids copying it.
        if (out.rows.empty()) {
            out.rows = std::move(joined);  // the usual single incoming row: no second copy
            continue;
        }
        out.rows.insert(out.rows.end(), std::make_move_iterator(joined.begin()),
                        std::make_move_iterator(joined.end()));
    }
    // Path variables are set once, after the rows of every incoming row are joined.
    bind_path_variables(match, out.rows);
    return out;
}

ResultSet run_optional_match(const CypherExecutor& executor, const Clause& clause,
                             ResultSet input) {
    return optional_match(executor, clause.as<MatchClause>(), std::move(input));
}

size_t count_joined_matches(const CypherExecutor& executor, const MatchClause& match,
                            const ResultRow& row) {
    // With no patterns the row itself is the single match.
    if (match.patterns.empty()) return 1;
    if (match.patterns.size() == 1) {
        return count_agreeing_matches(executor, match.patterns[0], row);
    }
    // Rows only for the patterns before the last: the last one is counted.
    MatchClause leading;
    // For patterns A, B, C, rows are joined for A and B, then C's matches are counted per row.
    leading.patterns.assign(match.patterns.begin(), match.patterns.end() - 1);
    size_t count = 0;
    for (const ResultRow& partial : join_patterns(executor, leading, row)) {
        count += count_agreeing_matches(executor, match.patterns.back(), partial);
    }
    return count;
}

ResultSet optional_match(const CypherExecutor& executor, const MatchClause& match,
                         ResultSet input) {
    ResultSet out;
    out.columns = std::move(input.columns);
    for (ResultRow& row : input.rows) {
        poll_cancellation();
        std::vector<ResultRow> joined = join_patterns(executor, match, row);
        // Joining an empty pattern list keeps the row, so only failed patterns reach here.
        if (joined.empty()) {
            // Nothing matched: the row goes on with its optional names unbound.
            out.rows.push_back(std::move(row));
            continue;
        }
        // The matches replace the row rather than following it.
        for (ResultRow& each : joined) out.rows.push_back(std::move(each));
    }
    return out;
}

}  // namespace tw::cypher
