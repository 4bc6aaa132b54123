#include "graph/cypher/execute/shortest_path.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {
namespace {

struct Reach {
    NodeIndex parent;
    NameId connection_type;  // of the edge from parent
    uint32_t hops;
};

// Breadth-first search from one start node that remembers, for every node
// reached, the node and edge it was first reached over. Neighbours are taken
// in edge-list order (newest first), outgoing before incoming.
class PathSearch {
  public:
    PathSearch(const DirGraph& graph, const EdgePattern& edge)
        : graph_(graph), direction_(edge.direction) {
        if (edge.connection_type) {
            const std::optional<NameId> type = graph.find_name(*edge.connection_type);
            impossible_ = !type;
            type_ = type.value_or(kNoIndex);
        }
        hops_ = edge.var_length.value_or(HopRange{1, 1, true});
        // The search ends once every node in reach is reached, so a range
        // with no written bound costs no more without one.
        if (!hops_.max_written) hops_.max = std::numeric_limits<size_t>::max();
    }

    void run(NodeIndex start) {
        if (stamp_.size() < graph_.node_slot_count()) {
            stamp_.assign(graph_.node_slot_count(), 0);
            reach_.resize(graph_.node_slot_count());
        }
        ++round_;
        frontier_.assign(1, start);
        mark(start, Reach{kNoIndex, kNoIndex, 0});
        if (impossible_) return;
        for (uint32_t depth = 1; depth <= hops_.max && !frontier_.empty(); ++depth) {
            next_.clear();
            for (NodeIndex n : frontier_) {
                poll_cancellation();
                if (direction_ != EdgeDirection::Incoming) {
                    for (EdgeIndex e = graph_.first_out(n); e != kNoIndex; e = graph_.next_out(e)) {
                        visit(e, n, graph_.edge_target(e), depth);
                    }
                }
                if (direction_ != EdgeDirection::Outgoing) {
                    for (EdgeIndex e = graph_.first_in(n); e != kNoIndex; e = graph_.next_in(e)) {
                        visit(e, n, graph_.edge_source(e), depth);
                    }
                }
            }
            frontier_.swap(next_);
        }
    }

    // The path to `end` as (node, type of the hop leaving it) from the start,
    // the last node with no type; nothing when `end` was not reached within
    // the hop bounds.
    std::optional<RowPath> path_to(NodeIndex start, NodeIndex end) const {
        if (end >= stamp_.size() || stamp_[end] != round_) return std::nullopt;
        const uint32_t hops = reach_[end].hops;
        if (hops < hops_.min || hops == 0) return std::nullopt;
        RowPath path;
        path.steps.resize(hops + 1);
        NodeIndex n = end;
        NameId leaving = kNoIndex;
        for (size_t k = hops + 1; k-- > 0;) {
            path.steps[k] = RowPathStep{n, leaving};
            leaving = reach_[n].connection_type;
            n = reach_[n].parent;
        }
        path.hops = hops;
        path.source = start;
        path.target = end;
        return path;
    }

  private:
    void mark(NodeIndex n, Reach reach) {
        stamp_[n] = round_;
        reach_[n] = reach;
    }
    void visit(EdgeIndex e, NodeIndex from, NodeIndex to, uint32_t depth) {
        if (type_ != kNoIndex && graph_.edge_type(e) != type_) return;
        if (stamp_[to] == round_) return;
        mark(to, Reach{from, graph_.edge_type(e), depth});
        next_.push_back(to);
    }

    const DirGraph& graph_;
    EdgeDirection direction_;
    NameId type_ = kNoIndex;  // kNoIndex: any type
    bool impossible_ = false;
    HopRange hops_;
    std::vector<uint32_t> stamp_;
    std::vector<Reach> reach_;
    uint32_t round_ = 0;
    std::vector<NodeIndex> frontier_;
    std::vector<NodeIndex> next_;
};

const Pattern& checked_pattern(const MatchClause& match, const PathAssignment& assignment) {
    if (assignment.pattern_index >= match.patterns.size()) {
        fail("Invalid pattern index for shortestPath");
    }
    const Pattern& pattern = match.patterns[assignment.pattern_index];
    if (pattern.elements.size() < 3) {
        fail("shortestPath requires a pattern like (a)-[:REL*..N]->(b)");
    }
    if (!std::holds_alternative<NodePattern>(pattern.elements.front())) {
        fail("shortestPath pattern must start with a node");
    }
    if (!std::holds_alternative<NodePattern>(pattern.elements.back())) {
        fail("shortestPath pattern must end with a node");
    }
    if (!std::holds_alternative<EdgePattern>(pattern.elements[1])) {
        fail("shortestPath requires a pattern like (a)-[:REL*..N]->(b)");
    }
    return pattern;
}

}  // namespace

// The assignment's pattern taken apart once, and the search run for it.
class ShortestPaths::Search {
  public:
    Search(const CypherExecutor& executor, const MatchClause& match)
        : executor_(executor),
          assignment_(match.path_assignments.front()),
          pattern_(checked_pattern(match, assignment_)),
          first_(std::get<NodePattern>(pattern_.elements.front())),
          last_(std::get<NodePattern>(pattern_.elements.back())),
          search_(executor.graph(), std::get<EdgePattern>(pattern_.elements[1])) {}

    void extend(const ResultRow& row, std::vector<ResultRow>& out) {
        // No path starts or ends at null.
        if (meets_null(row, pattern_)) return;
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
    PathSearch search_;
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
