#include "graph/cypher/execute/shortest_path.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/hop_range_search.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {
namespace {

bool same_variable(const NodePattern& a, const NodePattern& b) {
    return a.variable && b.variable && *a.variable == *b.variable;
}

const char kShapeMessage[] = "shortestPath requires a pattern like (a)-[:REL*..N]->(b)";

}  // namespace

const Pattern* shortest_path_pattern(const MatchClause& match) {
    if (match.path_assignments.empty() || !match.path_assignments.front().is_shortest_path) {
        return nullptr;
    }
    const PathAssignment& assignment = match.path_assignments.front();
    if (assignment.pattern_index >= match.patterns.size()) {
        fail("Invalid pattern index for shortestPath");
    }
    const Pattern& pattern = match.patterns[assignment.pattern_index];
    if (pattern.elements.size() < 3) fail(kShapeMessage);
    if (!std::holds_alternative<NodePattern>(pattern.elements.front())) {
        fail("shortestPath pattern must start with a node");
    }
    if (!std::holds_alternative<NodePattern>(pattern.elements.back())) {
        fail("shortestPath pattern must end with a node");
    }
    // The search walks the hops of one relationship between the two ends:
    // a longer pattern is refused rather than run without its later steps.
    if (pattern.elements.size() != 3 || !std::holds_alternative<EdgePattern>(pattern.elements[1])) {
        fail(kShapeMessage);
    }
    return &pattern;
}

void check_shortest_paths(const std::vector<Clause>& clauses) {
    for (const Clause& clause : clauses) {
        if (clause.kind == ClauseKind::Match || clause.kind == ClauseKind::OptionalMatch) {
            shortest_path_pattern(clause.as<MatchClause>());
        }
    }
}

// The assignment's pattern taken apart once, and the search run for it.
class ShortestPaths::Search {
  public:
    Search(const CypherExecutor& executor, const MatchClause& match)
        : executor_(executor),
          assignment_(match.path_assignments.front()),
          pattern_(*shortest_path_pattern(match)),
          first_(std::get<NodePattern>(pattern_.elements.front())),
          last_(std::get<NodePattern>(pattern_.elements.back())),
          search_(executor.graph(), std::get<EdgePattern>(pattern_.elements[1]),
                  executor.params()) {
        const auto& edge = std::get<EdgePattern>(pattern_.elements[1]);
        if (edge.var_length && edge.variable) walk_ = &*edge.variable;
    }

    void extend(const ResultRow& row, std::vector<ResultRow>& out) {
        // No path starts or ends at null, and none leads from a node to
        // itself: ends written as one variable are one node, which the end's
        // candidates, looked up apart from the start, would not keep.
        if (meets_null(row, pattern_) || same_variable(first_, last_)) return;
        const DirGraph& graph = executor_.graph();
        const RowMatchOptions matching(executor_, row);
        const std::vector<NodeIndex> starts =
            PatternMatcher::find_node_candidates(graph, first_, matching.options);
        const std::vector<NodeIndex> ends =
            PatternMatcher::find_node_candidates(graph, last_, matching.options);
        for (NodeIndex s : starts) {
            // Every end is looked up, also when the search reached none.
            poll_cancellation(ends.size() + 1);
            search_.run(s);
            for (NodeIndex e : ends) {
                if (s == e) continue;
                std::optional<RowPath> path = search_.path_to(s, e);
                if (!path) continue;
                ResultRow& extended = out.emplace_back(row);
                if (first_.variable) extended.node_bindings.set(*first_.variable, s);
                if (last_.variable) extended.node_bindings.set(*last_.variable, e);
                // The relationship's name holds the walk, as a MATCH binds it.
                if (walk_) extended.path_bindings.set(*walk_, *path);
                extended.path_bindings.set(assignment_.variable, std::move(*path));
            }
        }
    }

  private:
    const CypherExecutor& executor_;
    const PathAssignment& assignment_;
    const Pattern& pattern_;
    const NodePattern& first_;
    const NodePattern& last_;
    const std::string* walk_ = nullptr;  // the variable-length relationship's name
    HopRangeSearch search_;
};

ShortestPaths::ShortestPaths(const CypherExecutor& executor, const MatchClause& match)
    : search_(std::make_unique<Search>(executor, match)) {}

ShortestPaths::~ShortestPaths() = default;

void ShortestPaths::extend(const ResultRow& row, std::vector<ResultRow>& out) {
    search_->extend(row, out);
}

ResultSet run_shortest_path(const CypherExecutor& executor, const MatchClause& match,
                            ResultSet input) {
    ShortestPaths paths(executor, match);
    ResultSet out;
    out.columns = std::move(input.columns);
    for (const ResultRow& row : input.rows) paths.extend(row, out.rows);
    return out;
}

}  // namespace tw::cypher
