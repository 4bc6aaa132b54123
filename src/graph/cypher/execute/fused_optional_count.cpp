// OPTIONAL MATCH followed by a WITH of variables and counts, which the
// fusion (optional_count_fusion.h) made one clause: the matches of each
// incoming row are counted without building a row for each, then the rows
// are grouped by the WITH's variables as the WITH would group them. A row
// that holds a variable of the pattern as null has no match. The fusion
// takes only items whose counts follow from the number of matches alone
// (count(*), count(variable) without DISTINCT), and only grouping variables
// that the rows hold before the pattern: a variable each match would bind
// is never a key here. The counting is a shortcut rule; when the run turns
// shortcuts off, the clause runs as the OPTIONAL MATCH and WITH it stands
// for.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/grouped_projection.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/row_groups.h"
#include "graph/cypher/execute/shortcut_rules.h"

namespace tw::cypher {
namespace {

using NameSet = HashSet<std::string, TextHash, TextEq>;

// A one-hop pattern between two nodes without property tests or hop range,
// whose matches can be counted from the adjacency lists of its bound end.
class AdjacencyCount {
  public:
    AdjacencyCount(const DirGraph& graph, const MatchClause& match) : graph_(graph) {
        if (match.patterns.size() != 1 || !match.path_assignments.empty()) return;
        const auto& elements = match.patterns[0].elements;
        if (elements.size() != 3) return;
        left_ = std::get_if<NodePattern>(&elements[0]);
        edge_ = std::get_if<EdgePattern>(&elements[1]);
        right_ = std::get_if<NodePattern>(&elements[2]);
        if (!left_ || !edge_ || !right_ || left_->properties || right_->properties ||
            edge_->properties || edge_->var_length || edge_->direction == EdgeDirection::Both) {
            return;
        }
        if (edge_->variable &&
            (edge_->variable == left_->variable || edge_->variable == right_->variable)) {
            return;
        }
        usable_ = true;
        // A name the store never interned matches nothing.
        connection_type_ = wanted_name(edge_->connection_type);
        left_type_ = wanted_name(left_->node_type);
        right_type_ = wanted_name(right_->node_type);
    }

    // The number of matches for `row`, or nothing when the row does not bind
    // exactly one end (or binds the edge's variable): the matcher counts then.
    std::optional<size_t> count(const ResultRow& row) const {
        if (!usable_) return std::nullopt;
        if (edge_->variable && (row.edge_bindings.find(*edge_->variable) ||
                                row.node_bindings.find(*edge_->variable))) {
            return std::nullopt;
        }
        const NodeIndex* left = bound(row, *left_);
        const NodeIndex* right = bound(row, *right_);
        if ((left == nullptr) == (right == nullptr)) return std::nullopt;
        const bool from_left = left != nullptr;
        const NodeIndex b = from_left ? *left : *right;
        // The bound end must pass its own label test, as it does in the matcher.
        if (!graph_.is_live(b) || !has_type(b, from_left ? left_type_ : right_type_)) return 0;
        const bool outgoing = from_left == (edge_->direction == EdgeDirection::Outgoing);
        const Wanted& other_type = from_left ? right_type_ : left_type_;
        size_t count = 0;
        // The edges walked count as work also when none of them counts.
        size_t walked = 0;
        if (outgoing) {
            for (EdgeIndex e = graph_.first_out(b); e != kNoIndex; e = graph_.next_out(e)) {
                count += counts(e, graph_.edge_target(e), other_type);
                ++walked;
            }
        } else {
            for (EdgeIndex e = graph_.first_in(b); e != kNoIndex; e = graph_.next_in(e)) {
                count += counts(e, graph_.edge_source(e), other_type);
                ++walked;
            }
        }
        poll_cancellation(walked);
        return count;
    }

  private:
    // nullopt: no test; kNoIndex: a name nothing carries.
    using Wanted = std::optional<NameId>;

    Wanted wanted_name(const std::optional<std::string>& name) const {
        if (!name) return std::nullopt;
        return graph_.find_name(*name).value_or(kNoIndex);
    }

    static const NodeIndex* bound(const ResultRow& row, const NodePattern& node) {
        return node.variable ? row.node_bindings.find(*node.variable) : nullptr;
    }

    bool has_type(NodeIndex n, const Wanted& type) const {
        return !type || graph_.node_type(n) == *type;
    }

    bool counts(EdgeIndex e, NodeIndex other, const Wanted& other_type) const {
        if (connection_type_ && graph_.edge_type(e) != *connection_type_) return false;
        return graph_.is_live(other) && has_type(other, other_type);
    }

    const DirGraph& graph_;
    const NodePattern* left_ = nullptr;
    const EdgePattern* edge_ = nullptr;
    const NodePattern* right_ = nullptr;
    bool usable_ = false;
    Wanted connection_type_;
    Wanted left_type_;
    Wanted right_type_;
};

void collect_pattern_variables(const MatchClause& match, NameSet& all) {
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            if (const auto* node = std::get_if<NodePattern>(&element)) {
                if (node->variable) all.insert(*node->variable);
            } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
                all.insert(*edge.variable);
            }
        }
    }
}

// The fused clause's items split into grouping variables and counts.
struct FusedShape {
    const MatchClause* match;
    const WithClause* with;
    std::vector<size_t> plain;
    std::vector<size_t> counted;
    ProjectionColumns columns;
    NameSet pattern_variables;
};

// The fused clause at clauses[at], taken apart for the count.
std::optional<FusedShape> recognise(const CypherExecutor& /*executor*/,
                                    const std::vector<Clause>& clauses, size_t at,
                                    const ResultSet& /*input*/) {
    if (clauses[at].kind != ClauseKind::FusedOptionalMatchAggregate) return std::nullopt;
    const auto& fused = clauses[at].as<FusedOptionalMatchAggregate>();
    const WithClause& with = fused.with_clause;
    FusedShape shape{
        &fused.match_clause, &fused.with_clause, {}, {}, projection_columns(with.items), {}};
    for (size_t i = 0; i < with.items.size(); ++i) {
        (shape.columns.aggregated[i] ? shape.counted : shape.plain).push_back(i);
    }
    collect_pattern_variables(fused.match_clause, shape.pattern_variables);
    return shape;
}

// Counts the matches of each row and groups the rows as the WITH would.
size_t answer(const CypherExecutor& executor, const FusedShape& shape, ResultSet& rows) {
    const ResultSet input = std::move(rows);
    const MatchClause& match = *shape.match;
    const WithClause& with = *shape.with;
    const std::vector<size_t>& plain = shape.plain;
    const std::vector<size_t>& counted = shape.counted;
    const ProjectionColumns& columns = shape.columns;
    const NameSet& pattern_variables = shape.pattern_variables;

    const AdjacencyCount adjacency(executor.graph(), match);
    std::vector<const Expression*> grouping_items;
    for (size_t item : plain) grouping_items.push_back(&with.items[item].expression);
    RowGroups grouping(executor, std::move(grouping_items));
    // Per group: its first row and the sum of each count item.
    std::vector<const ResultRow*> first_rows;
    std::vector<std::vector<int64_t>> counts;
    for (const ResultRow& row : input.rows) {
        poll_cancellation();
        const size_t group = grouping.group_of(row);
        if (group == first_rows.size()) {
            first_rows.push_back(&row);
            counts.emplace_back(counted.size());
        }
        std::vector<int64_t>& group_counts = counts[group];
        int64_t matches = 0;
        if (!meets_null(row, match)) {
            std::optional<size_t> walked = adjacency.count(row);
            matches =
                static_cast<int64_t>(walked ? *walked : count_joined_matches(executor, match, row));
        }
        for (size_t c = 0; c < counted.size(); ++c) {
            const auto& call = *with.items[counted[c]].expression.get_if<expr::FunctionCall>();
            const Expression& argument = call.args[0];
            if (argument.get_if<expr::Star>()) {
                group_counts[c] += matches;
                continue;
            }
            // What count(x) sees in the rows OPTIONAL MATCH would have made:
            // x as the row has it, or as each match binds it.
            const std::string& name = argument.get_if<expr::Variable>()->name;
            const bool present = counts_as_present(executor, argument, row);
            if (matches == 0) {
                group_counts[c] += present;
            } else if (present || (pattern_variables.contains(name) && !row.values.find(name))) {
                group_counts[c] += matches;
            }
        }
    }

    ResultSet out;
    out.columns = columns.names;
    // Counts alone make one row, also over no rows.
    if (plain.empty() && counts.empty()) counts.emplace_back(counted.size());
    for (size_t group = 0; group < counts.size(); ++group) {
        // The one row of counts alone over no rows has no first row or key.
        ResultRow row;
        if (group < first_rows.size()) {
            row = group_bindings(with.items, columns, *first_rows[group]);
            give_key_values(row, columns, grouping.key_values(group));
        }
        for (size_t c = 0; c < counted.size(); ++c) {
            row.give_value(columns.names[counted[c]], Value::int64(counts[group][c]));
        }
        out.rows.push_back(std::move(row));
    }
    if (with.where_clause) out = filter_rows(executor, *with.where_clause, std::move(out));
    rows = std::move(out);
    return 1;
}

}  // namespace

ResultSet run_optional_match_then_with(const CypherExecutor& executor, const Clause& clause,
                                       ResultSet input) {
    const auto& fused = clause.as<FusedOptionalMatchAggregate>();
    const WithClause& with = fused.with_clause;
    ResultSet out = project(executor, with.items, with.distinct,
                            optional_match(executor, fused.match_clause, std::move(input),
                                           // The WITH's grouping ends the pattern's names.
                                           false));
    if (with.where_clause) out = filter_rows(executor, *with.where_clause, std::move(out));
    return out;
}

size_t run_fused_optional_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                                size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise, answer>(executor, clauses, at, rows);
}

}  // namespace tw::cypher
