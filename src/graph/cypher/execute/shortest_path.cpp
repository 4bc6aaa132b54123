#include "graph/cypher/execute/shortest_path.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/pooled_scratch.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/hop_range_search.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/row_lookups.h"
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
    Search(const CypherExecutor& executor, const MatchClause& match, const RowLookups* lookups)
        : executor_(executor),
          lookups_(lookups),
          assignment_(match.path_assignments.front()),
          pattern_(*shortest_path_pattern(match)),
          first_(std::get<NodePattern>(pattern_.elements.front())),
          last_(std::get<NodePattern>(pattern_.elements.back())),
          search_(executor.graph(), std::get<EdgePattern>(pattern_.elements[1]),
                  executor.params()) {
        const auto& edge = std::get<EdgePattern>(pattern_.elements[1]);
        if (edge.variable) (edge.var_length ? walk_ : hop_) = &*edge.variable;
    }

    void extend(const ResultRow& row, std::vector<ResultRow>& out) {
        // No path starts or ends at null, and none leads from a node to
        // itself: ends written as one variable are one node, which the end's
        // candidates, looked up apart from the start, would not keep.
        if (meets_null(row, pattern_) || same_variable(first_, last_)) return;
        const DirGraph& graph = executor_.graph();
        RowMatchOptions matching(executor_, row);
        if (lookups_) {
            lookups_->narrow(row, pattern_, narrowed_);
            if (!narrowed_.empty()) matching.options.node_candidates = &narrowed_;
        }
        const std::vector<NodeIndex> starts =
            PatternMatcher::find_node_candidates(graph, first_, matching.options);
        const std::vector<NodeIndex> ends =
            PatternMatcher::find_node_candidates(graph, last_, matching.options);
        ends_marked_ = false;
        for (NodeIndex s : starts) {
            search_.run(s);
            // Every end looked at counts, also when the search reached none.
            const std::vector<NodeIndex>& looked_at = ends_to_look_at(starts.size(), ends);
            poll_cancellation(looked_at.size() + 1);
            for (NodeIndex e : looked_at) {
                if (s == e) continue;
                std::optional<RowPath> path = search_.path_to(s, e);
                if (!path) continue;
                ResultRow& extended = out.emplace_back(row);
                if (first_.variable) extended.node_bindings.set(*first_.variable, s);
                if (last_.variable) extended.node_bindings.set(*last_.variable, e);
                // The relationship's name holds the walk, as a MATCH binds it.
                if (walk_) extended.path_bindings.set(*walk_, *path);
                // A relationship of one hop is the edge the walk took, as a
                // MATCH binds it.
                if (hop_) bind_hop(extended, s, e);
                extended.path_bindings.set(assignment_.variable, std::move(*path));
            }
        }
    }

  private:
    void bind_hop(ResultRow& row, NodeIndex start, NodeIndex end) const {
        const DirGraph& graph = executor_.graph();
        const EdgeIndex edge = search_.first_hop_edge(start, end);
        row.edge_bindings.set(*hop_, RowEdge{edge, graph.edge_type(edge), graph.edge_source(edge),
                                             graph.edge_target(edge)});
    }

    // The ends, of the row's candidates (distinct), that the last run may
    // have reached, in the candidates' order: all of them, or those among
    // the nodes it reached when it reached fewer, so that a search of a few
    // hops from each of many starts costs what it reached, not what the
    // end's type holds. Marking the ends costs a look at each, as looking
    // at them all once does: it pays off from two starts on.
    const std::vector<NodeIndex>& ends_to_look_at(size_t starts,
                                                  const std::vector<NodeIndex>& ends) {
        const std::span<const NodeIndex> reached = search_.reached();
        if (starts < 2 || reached.size() >= ends.size()) return ends;
        EndMarks& marks = *end_marks_;
        if (!ends_marked_) {
            ends_marked_ = true;
            const size_t slots = executor_.graph().node_slot_count();
            if (marks.by_slot.size() < slots) marks.by_slot.assign(slots, EndMark{0, 0});
            // A number comes round again only once every mark is cleared.
            if (++marks.row == 0) {
                std::fill(marks.by_slot.begin(), marks.by_slot.end(), EndMark{0, 0});
                marks.row = 1;
            }
            for (uint32_t i = 0; i < ends.size(); ++i) marks.by_slot[ends[i]] = {marks.row, i};
        }
        reached_ends_.clear();
        for (NodeIndex n : reached) {
            const EndMark mark = marks.by_slot[n];
            if (mark.row == marks.row) reached_ends_.push_back(mark.position);
        }
        std::sort(reached_ends_.begin(), reached_ends_.end());
        looked_at_.clear();
        for (uint32_t i : reached_ends_) looked_at_.push_back(ends[i]);
        return looked_at_;
    }

    // Which nodes are ends of the row, and where among them, kept on the
    // thread from query to query as the search's own memory is.
    struct EndMark {
        uint32_t row;  // == EndMarks::row: an end of the current row
        uint32_t position;
    };
    struct EndMarks {
        std::vector<EndMark> by_slot;
        uint32_t row = 0;
    };

    const CypherExecutor& executor_;
    const RowLookups* lookups_;
    const PathAssignment& assignment_;
    const Pattern& pattern_;
    const NodePattern& first_;
    const NodePattern& last_;
    const std::string* walk_ = nullptr;  // the variable-length relationship's name
    const std::string* hop_ = nullptr;   // the single-hop relationship's name
    HopRangeSearch search_;
    TextMap<std::vector<NodeIndex>> narrowed_;  // by the lookups, for the row
    PooledScratch<EndMarks> end_marks_;
    bool ends_marked_ = false;  // for the current row
    std::vector<uint32_t> reached_ends_;
    std::vector<NodeIndex> looked_at_;
};

ShortestPaths::ShortestPaths(const CypherExecutor& executor, const MatchClause& match,
                             const RowLookups* lookups)
    : search_(std::make_unique<Search>(executor, match, lookups)) {}

ShortestPaths::~ShortestPaths() = default;

void ShortestPaths::extend(const ResultRow& row, std::vector<ResultRow>& out) {
    search_->extend(row, out);
}

ResultSet run_shortest_path(const CypherExecutor& executor, const MatchClause& match,
                            ResultSet input, const RowLookups* lookups) {
    ShortestPaths paths(executor, match, lookups);
    ResultSet out;
    out.columns = std::move(input.columns);
    for (const ResultRow& row : input.rows) paths.extend(row, out.rows);
    return out;
}

}  // namespace tw::cypher
