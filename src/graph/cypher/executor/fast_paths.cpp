#include "graph/cypher/executor/fast_paths.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/ascii_case.h"
#include "graph/cypher/executor/clauses.h"
#include "graph/cypher/executor/node_column_filter.h"
#include "graph/cypher/pattern_matcher.h"
#include "graph/cypher/type_table.h"

namespace tw::cypher {
namespace {

std::atomic<bool> g_enabled{true};

// A MATCH that runs like a plain MATCH where it stands: OPTIONAL MATCH
// does so only as the first clause.
const MatchClause* plain_match(const std::vector<Clause>& clauses, size_t at) {
    const Clause& clause = clauses[at];
    if (clause.kind == ClauseKind::Match || (at == 0 && clause.kind == ClauseKind::OptionalMatch)) {
        const auto& match = clause.as<MatchClause>();
        if (match.patterns.size() == 1 && match.path_assignments.empty()) return &match;
    }
    return nullptr;
}

// count(*), count() or count(v) for a node variable v of `nodes`: on the
// rows of a match each counts every row.
bool counts_every_row(const ProjectionItem& item, std::span<const std::string_view> nodes) {
    const auto* call = item.expression.get_if<expr::FunctionCall>();
    if (!call || call->distinct || !equals_ignore_ascii_case(call->name, "count")) return false;
    if (call->args.empty() || call->args[0].get_if<expr::Star>()) return true;
    const auto* variable = call->args[0].get_if<expr::Variable>();
    return variable && std::find(nodes.begin(), nodes.end(), variable->name) != nodes.end();
}

// The RETURN at `at` when it holds only such counts.
const ReturnClause* counting_return(const std::vector<Clause>& clauses, size_t at,
                                    std::span<const std::string_view> nodes) {
    if (at >= clauses.size() || clauses[at].kind != ClauseKind::Return) return nullptr;
    const auto& projection = clauses[at].as<ReturnClause>();
    for (const ProjectionItem& item : projection.items) {
        if (!counts_every_row(item, nodes)) return nullptr;
    }
    return &projection;
}

// The one row a projection of counts alone gives.
ResultSet count_result(const ReturnClause& projection, int64_t count) {
    ResultSet out;
    ResultRow row;
    for (const ProjectionItem& item : projection.items) {
        out.columns.push_back(column_name(item));
        row.values.set(out.columns.back(), Value::int64(count));
    }
    out.rows.push_back(std::move(row));
    return out;
}

// ---- a MATCH of one typed node, its WHERE, and a RETURN of counts ----

// Whether each row of the table passes (all when there is no filter).
std::vector<uint8_t> table_passes(const DirGraph& graph, uint32_t t,
                                  const NodeColumnFilter* filter) {
    const size_t rows = graph.node_table(t).row_node.size();
    std::vector<uint8_t> pass;
    if (filter) {
        filter->run_all(rows, pass);
    } else {
        pass.assign(rows, 1);
    }
    return pass;
}

size_t run_node_scan(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                     ResultSet& rows) {
    const MatchClause* match = plain_match(clauses, 0);
    if (!match || match->patterns[0].elements.size() != 1) return 0;
    const auto& node = std::get<NodePattern>(match->patterns[0].elements[0]);
    if (!node.node_type) return 0;
    const DirGraph& graph = executor.graph();
    size_t used = 1;
    const Predicate* where = nullptr;
    if (clauses.size() > 1 && clauses[1].kind == ClauseKind::Where) {
        if (!node.variable) return 0;
        where = &clauses[1].as<Predicate>();
        ++used;
    }
    const std::optional<NameId> type = graph.find_name(*node.node_type);
    // kNoIndex: the type has no table, so no nodes.
    uint32_t table = kNoIndex;
    if (type) table = graph.find_node_table(*type).value_or(kNoIndex);
    std::optional<NodeColumnFilter> filter;
    if (where && table != kNoIndex) {
        filter = NodeColumnFilter::compile(*where, *node.variable, graph, table, executor.params());
        if (!filter) return 0;
    }
    std::vector<std::string_view> variables;
    if (node.variable) variables.push_back(*node.variable);
    const ReturnClause* counting = counting_return(clauses, used, variables);

    std::vector<NodeIndex> nodes;
    const std::optional<uint32_t> whole = table != kNoIndex && !node.properties
                                              ? table_agreeing_with_type_list(graph, *type)
                                              : std::nullopt;
    if (whole) {
        // Nothing narrows the type: its table is read from end to end.
        const std::vector<uint8_t> pass = table_passes(graph, table, filter ? &*filter : nullptr);
        const NodeTable& rows_of_type = graph.node_table(table);
        if (counting) {
            int64_t count = 0;
            for (size_t r = 0; r < pass.size(); ++r) {
                count += pass[r] & (rows_of_type.row_node[r] != kNoIndex);
            }
            rows = count_result(*counting, count);
            return used + 1;
        }
        nodes = ascending_nodes_of_rows(rows_of_type, [&](uint32_t r) { return pass[r] != 0; });
    } else if (table != kNoIndex) {
        PatternMatchOptions options;
        options.params = &executor.params();
        nodes = PatternMatcher::find_node_candidates(graph, node, options);
        if (filter) {
            std::vector<uint32_t> node_rows;
            node_rows.reserve(nodes.size());
            for (NodeIndex n : nodes) node_rows.push_back(graph.node_row(n));
            std::vector<uint8_t> pass;
            filter->run(node_rows, pass);
            size_t kept = 0;
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (pass[i]) nodes[kept++] = nodes[i];
            }
            nodes.resize(kept);
        }
    }
    if (counting) {
        rows = count_result(*counting, static_cast<int64_t>(nodes.size()));
        return used + 1;
    }
    ResultSet out;
    out.columns = std::move(rows.columns);
    out.rows.resize(nodes.size());
    if (node.variable) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            out.rows[i].node_bindings.set(*node.variable, nodes[i]);
        }
    }
    rows = std::move(out);
    return used;
}

// ---- a MATCH of one pattern whose matches are only counted ----

// The node and edge variables of the pattern; false when a name stands for
// both.
bool pattern_variables(const Pattern& pattern, std::vector<std::string_view>& nodes,
                       std::vector<std::string_view>& edges) {
    for (const PatternElement& element : pattern.elements) {
        if (const auto* node = std::get_if<NodePattern>(&element)) {
            if (node->variable) nodes.push_back(*node->variable);
        } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
            edges.push_back(*edge.variable);
        }
    }
    return std::none_of(edges.begin(), edges.end(), [&](std::string_view edge) {
        return std::find(nodes.begin(), nodes.end(), edge) != nodes.end();
    });
}

// Whether every match the row admits is a row of the join: the row binds
// none of the pattern's edge names (a bound edge would have to agree) and
// hides none of its counted nodes behind a value of the same name.
bool row_admits_counting(const ResultRow& row, std::span<const std::string_view> nodes,
                         std::span<const std::string_view> edges) {
    for (std::string_view edge : edges) {
        if (row.node_bindings.find(edge) || row.edge_bindings.find(edge)) return false;
    }
    for (std::string_view node : nodes) {
        if (row.values.find(node)) return false;
    }
    return true;
}

size_t run_pattern_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                         size_t at, ResultSet& rows) {
    const MatchClause* match = plain_match(clauses, at);
    if (!match) return 0;
    const Pattern& pattern = match->patterns[0];
    std::vector<std::string_view> nodes;
    std::vector<std::string_view> edges;
    if (!pattern_variables(pattern, nodes, edges)) return 0;
    const ReturnClause* counting = counting_return(clauses, at + 1, nodes);
    if (!counting) return 0;
    for (const ResultRow& row : rows.rows) {
        if (!row_admits_counting(row, nodes, edges)) return 0;
    }
    int64_t count = 0;
    PatternMatchOptions options;
    options.params = &executor.params();
    for (const ResultRow& row : rows.rows) {
        const TextMap<NodeIndex> bound = bound_nodes_of(row);
        options.bound_nodes = &bound;
        try {
            PatternMatcher matcher(executor.graph(), pattern, options);
            count += static_cast<int64_t>(matcher.count());
        } catch (const PatternShapeError& error) {
            fail(error.what());
        }
    }
    rows = count_result(*counting, count);
    return 2;
}

}  // namespace

size_t run_fast_path(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t at,
                     ResultSet& rows) {
    if (!fast_paths_enabled()) return 0;
    if (at == 0) {
        if (size_t used = run_node_scan(executor, clauses, rows)) return used;
    }
    return run_pattern_count(executor, clauses, at, rows);
}

bool fast_paths_enabled() noexcept {
    return g_enabled.load(std::memory_order_relaxed);
}

void set_fast_paths_enabled(bool enabled) noexcept {
    g_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace tw::cypher
