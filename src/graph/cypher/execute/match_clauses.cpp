// MATCH, OPTIONAL MATCH, the fused OPTIONAL MATCH + count and shortestPath.
// Every incoming row is extended by the joined matches of the clause's
// patterns: a pattern runs with the nodes that the row and the patterns
// before it bound, and a match must agree with the row's node and edge
// bindings. A pattern through a variable the row holds as null matches
// nothing.
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/row_lookups.h"
#include "graph/cypher/execute/shortest_path.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {

bool agrees_with_row(const ResultRow& row, const PatternMatch& match) {
    for (size_t v = 0; v < match.variables.size(); ++v) {
        const std::string& name = match.variables[v];
        const MatchBinding& binding = match.bindings[v];
        if (const NodeIndex* node = row.node_bindings.find(name)) {
            if (binding.kind != BindingKind::Node || binding.node != *node) return false;
        }
        if (binding.kind == BindingKind::Edge) {
            const RowEdge* edge = row.edge_bindings.find(name);
            if (edge && edge->edge != binding.edge.edge) return false;
        }
    }
    return true;
}

namespace {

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
                path.hops = static_cast<uint32_t>(binding.path.steps.size());
                path.source = binding.path.source;
                path.target = binding.path.target;
                row.path_bindings.set(name, std::move(path));
                break;
            }
        }
    }
}

// The name under which a pattern's first variable-length edge is bound.
std::optional<std::string> first_variable_length_name(const Pattern& pattern) {
    for (size_t i = 0; i < pattern.elements.size(); ++i) {
        const auto* edge = std::get_if<EdgePattern>(&pattern.elements[i]);
        if (!edge || !edge->var_length) continue;
        if (edge->variable) return *edge->variable;
        return "__anon_vlpath_" + std::to_string(i + 1);
    }
    return std::nullopt;
}

// A path variable and the variable-length edge whose walk it names.
struct PathAlias {
    std::string variable;
    std::string walk;
};

std::vector<PathAlias> path_aliases(const MatchClause& match) {
    std::vector<PathAlias> aliases;
    for (const PathAssignment& assignment : match.path_assignments) {
        if (assignment.is_shortest_path || assignment.pattern_index >= match.patterns.size()) {
            continue;
        }
        if (auto walk = first_variable_length_name(match.patterns[assignment.pattern_index])) {
            aliases.push_back({assignment.variable, std::move(*walk)});
        }
    }
    return aliases;
}

void bind_path_aliases(const std::vector<PathAlias>& aliases, ResultRow& row) {
    for (const PathAlias& alias : aliases) {
        if (const RowPath* path = row.path_bindings.find(alias.walk)) {
            RowPath copy = *path;
            row.path_bindings.set(alias.variable, std::move(copy));
        }
    }
}

}  // namespace

// The rows of an incoming row joined with every pattern of a clause, made
// depth first: each complete row is finished and handed to the filter, and
// then to the sink, before the next is begun, so only the rows it keeps are
// stored, and none when the sink takes them as they come. The order
// is row-major, all rows grown from one partial row before the next one's.
class PatternJoin {
  public:
    // `aliases` are bound in every complete row before the filter sees it;
    // `few_wanted`: the sink may want no more after a few rows.
    PatternJoin(const CypherExecutor& executor, const MatchClause& match,
                std::vector<PathAlias> aliases, const TextMap<NodeGate>* gates,
                const RowLookups* lookups, RowFilter* filter, bool few_wanted = false)
        : executor_(executor),
          match_(match),
          gates_(gates),
          lookups_(lookups),
          filter_(filter),
          few_wanted_(few_wanted),
          aliases_(std::move(aliases)),
          building_(match.patterns.size()),
          candidates_(lookups ? match.patterns.size() : 0) {}

    // Appends the joined rows of `row` to `out`.
    void join(const ResultRow& row, std::vector<ResultRow>& out) {
        KeepRows keep(out);
        join(row, keep);
    }
    // Hands the joined rows of `row` to `sink`; false once it wants no more.
    bool join(const ResultRow& row, RowSink& sink) {
        if (match_.patterns.empty()) return finish(row, sink);
        return extend(0, row, sink);
    }

  private:
    bool extend(size_t level, const ResultRow& row, RowSink& sink) {
        // Each run of a pattern counts as work: one that finds nothing for
        // the row makes no row that would count it.
        poll_cancellation();
        if (meets_null(row, match_.patterns[level])) return true;
        RowMatchOptions matching(executor_, row);
        matching.options.node_gates = gates_;
        matching.options.few_wanted = few_wanted_;
        if (lookups_) {
            lookups_->narrow(row, match_.patterns[level], candidates_[level]);
            if (!candidates_[level].empty()) matching.options.node_candidates = &candidates_[level];
        }
        // Each level builds its rows in one reused row: a row the filter drops
        // costs no allocation once the names have been seen.
        ResultRow& extended = building_[level];
        const bool last = level + 1 == match_.patterns.size();
        bool wanted = true;
        try {
            PatternMatcher matcher(executor_.graph(), match_.patterns[level], matching.options);
            matcher.run([&](const PatternMatch& match) {
                if (!agrees_with_row(row, match)) return true;
                extended = row;
                bind_match_to_row(extended, match);
                wanted = last ? finish(extended, sink) : extend(level + 1, extended, sink);
                return wanted;
            });
        } catch (const PatternShapeError& error) {
            fail(error.what());
        }
        return wanted;
    }

    bool finish(const ResultRow& row, RowSink& sink) {
        poll_cancellation();
        if (aliases_.empty()) return (filter_ && !filter_->keeps(row)) || sink.take(row);
        finished_ = row;
        bind_path_aliases(aliases_, finished_);
        return (filter_ && !filter_->keeps(finished_)) || sink.take(finished_);
    }

    const CypherExecutor& executor_;
    const MatchClause& match_;
    const TextMap<NodeGate>* gates_;
    const RowLookups* lookups_;
    RowFilter* filter_;
    const bool few_wanted_;
    const std::vector<PathAlias> aliases_;
    std::vector<ResultRow> building_;  // by pattern
    // By pattern, with lookups: the candidates they name for the row.
    std::vector<TextMap<std::vector<NodeIndex>>> candidates_;
    ResultRow finished_;
};

namespace {

// The rows of `row` joined with every pattern of the clause, path
// variables left unbound.
std::vector<ResultRow> join_patterns(const CypherExecutor& executor, const MatchClause& match,
                                     const ResultRow& row) {
    std::vector<ResultRow> out;
    PatternJoin(executor, match, {}, nullptr, nullptr, nullptr).join(row, out);
    return out;
}

// The matches of `pattern` for `row` that agree with it.
size_t count_agreeing_matches(const CypherExecutor& executor, const Pattern& pattern,
                              const ResultRow& row) {
    if (meets_null(row, pattern)) return 0;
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

}  // namespace

TextMap<NodeIndex> bound_nodes_of(const ResultRow& row) {
    TextMap<NodeIndex> bound;
    for (const auto& [name, node] : row.node_bindings) bound.emplace(name, node);
    return bound;
}

RowMatchOptions::RowMatchOptions(const CypherExecutor& executor, const ResultRow& row)
    : bound(bound_nodes_of(row)) {
    options.params = &executor.params();
    options.bound_nodes = &bound;
}

ResultSet run_match(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const auto& match = clause.as<MatchClause>();
    if (!matches_without_shortest_path(match))
        return run_shortest_path(executor, match, std::move(input));
    return match_rows(executor, match, std::move(input), nullptr, nullptr, nullptr);
}

bool matches_without_shortest_path(const MatchClause& match) {
    return match.path_assignments.empty() || !match.path_assignments.front().is_shortest_path;
}

ResultSet match_rows(const CypherExecutor& executor, const MatchClause& match, ResultSet input,
                     const TextMap<NodeGate>* gates, const RowLookups* lookups, RowFilter* filter) {
    ResultSet out;
    out.columns = std::move(input.columns);
    PatternJoin join(executor, match, path_aliases(match), gates, lookups, filter);
    for (const ResultRow& row : input.rows) {
        poll_cancellation();
        join.join(row, out.rows);
    }
    return out;
}

MatchRows::MatchRows(const CypherExecutor& executor, const MatchClause& match,
                     const TextMap<NodeGate>* gates, const RowLookups* lookups, bool few_wanted)
    : join_(std::make_unique<PatternJoin>(executor, match, path_aliases(match), gates, lookups,
                                          nullptr, few_wanted)) {}

MatchRows::~MatchRows() = default;

bool MatchRows::join(const ResultRow& row, RowSink& sink) {
    return join_->join(row, sink);
}

KeepRows::KeepRows(std::vector<ResultRow>& out, size_t wanted) : out_(out), wanted_(wanted) {}

bool KeepRows::take(const ResultRow& row) {
    if (kept_ >= wanted_) return false;
    out_.push_back(row);
    return ++kept_ < wanted_;
}

ResultSet run_optional_match(const CypherExecutor& executor, const Clause& clause,
                             ResultSet input) {
    return optional_match(executor, clause.as<MatchClause>(), std::move(input), true);
}

size_t count_joined_matches(const CypherExecutor& executor, const MatchClause& match,
                            const ResultRow& row) {
    if (match.patterns.empty()) return 1;
    if (match.patterns.size() == 1) {
        return count_agreeing_matches(executor, match.patterns[0], row);
    }
    // Rows only for the patterns before the last: the last one is counted.
    MatchClause leading;
    leading.patterns.assign(match.patterns.begin(), match.patterns.end() - 1);
    size_t count = 0;
    for (const ResultRow& partial : join_patterns(executor, leading, row)) {
        count += count_agreeing_matches(executor, match.patterns.back(), partial);
    }
    return count;
}

ResultSet optional_match(const CypherExecutor& executor, const MatchClause& match, ResultSet input,
                         bool hold_nulls) {
    ResultSet out;
    out.columns = std::move(input.columns);
    // A row's matches are the rows MATCH would make of it, path variables
    // bound: its shortest paths, or its patterns joined.
    std::optional<ShortestPaths> shortest;
    std::optional<PatternJoin> join;
    if (matches_without_shortest_path(match)) {
        join.emplace(executor, match, path_aliases(match), nullptr, nullptr, nullptr);
    } else {
        shortest.emplace(executor, match);
    }
    for (ResultRow& row : input.rows) {
        poll_cancellation();
        const size_t matched_before = out.rows.size();
        if (join) {
            join->join(row, out.rows);
        } else {
            shortest->extend(row, out.rows);
        }
        if (out.rows.size() != matched_before) continue;
        // Nothing matched: the row goes on with its new names held as null,
        // which later patterns cannot bind again. Without such patterns the
        // names stay unbound, which reads as null too and adds nothing to
        // the row.
        if (hold_nulls) hold_new_variables_as_null(row, match);
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace tw::cypher
