// A MATCH followed by WHERE: the WHERE's leading conjuncts that test one
// node the MATCH binds, and cannot fail, are tested on that node's
// candidates before the pattern grows from them, so that a start node the
// WHERE rejects costs one test instead of a row per edge; and those that
// hold its id, or an indexed property, equal to a value of the incoming row
// or to one known once look its candidates up once per row instead of
// trying the whole type (row_lookups.h). The WHERE still tests every row
// the MATCH then makes in full; the rows that reach it differ only by rows
// it would have dropped.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/node_column_filter.h"
#include "graph/cypher/execute/row_lookups.h"
#include "graph/cypher/execute/shortcut_rules.h"

namespace tw::cypher {
namespace {

bool bound_by_rows(const ResultSet& rows, const std::string& name) {
    for (const std::string& column : rows.columns) {
        if (column == name) return true;
    }
    for (const ResultRow& row : rows.rows) {
        if (row.binds(name) || row.values.find(name)) return true;
    }
    return false;
}

// A node variable of the MATCH that no incoming row binds, with the table a
// test of it is compiled against to see whether it covers the conjunct.
struct MatchNode {
    std::string variable;
    uint32_t probe_table = kNoIndex;
};

std::vector<MatchNode> own_node_variables(const DirGraph& graph, const MatchClause& match,
                                          const ResultSet& rows) {
    std::vector<std::string> edge_names;
    std::vector<const NodePattern*> nodes;
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            if (const auto* node = std::get_if<NodePattern>(&element)) {
                if (node->variable) nodes.push_back(node);
            } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
                edge_names.push_back(*edge.variable);
            }
        }
    }
    std::vector<MatchNode> out;
    for (const NodePattern* node : nodes) {
        const std::string& name = *node->variable;
        bool known = std::find(edge_names.begin(), edge_names.end(), name) != edge_names.end();
        for (const MatchNode& seen : out) known = known || seen.variable == name;
        if (known || bound_by_rows(rows, name)) continue;
        uint32_t table = kNoIndex;
        if (node->node_type) {
            if (auto type = graph.find_name(*node->node_type)) {
                table = graph.find_node_table(*type).value_or(kNoIndex);
            }
        } else if (graph.node_table_count() > 0) {
            table = 0;
        }
        // A type without nodes: nothing to gain.
        if (table != kNoIndex) out.push_back({name, table});
    }
    return out;
}

// The conjuncts pushed onto one variable, answered by table row. Rows are
// tested one at a time at first; once a share of a table has been asked
// about, its answers are worked out in one pass over its columns.
class ConjunctGate {
  public:
    ConjunctGate(const CypherExecutor& executor, std::string variable)
        : executor_(executor), variable_(std::move(variable)) {}

    void add(const Predicate* conjunct) { conjuncts_.push_back(conjunct); }

    bool passes(uint32_t table, uint32_t row) {
        if (table >= tables_.size()) tables_.resize(table + 1);
        TableGate& gate = tables_[table];
        if (!gate.compiled) compile(table, gate);
        if (!gate.pass.empty()) return gate.pass[row];
        if (--gate.asks_left == 0) {
            work_out_table(table, gate);
            return gate.pass[row];
        }
        for (const NodeColumnFilter& filter : gate.filters) {
            filter.run(std::span<const uint32_t>(&row, 1), scratch_);
            if (!scratch_[0]) return false;
        }
        return true;
    }

  private:
    struct TableGate {
        bool compiled = false;
        std::vector<NodeColumnFilter> filters;
        uint64_t asks_left = 0;
        std::vector<uint8_t> pass;  // by row, once worked out
    };
    static constexpr uint64_t kAskShare = 32;
    static constexpr uint64_t kFirstAsks = 16;

    void compile(uint32_t table, TableGate& gate) {
        gate.compiled = true;
        const DirGraph& graph = executor_.graph();
        for (const Predicate* conjunct : conjuncts_) {
            // One that does not compile for this table lets its rows through:
            // the WHERE decides them.
            if (auto filter = NodeColumnFilter::compile(*conjunct, variable_, graph, table,
                                                        executor_.params(), executor_.regexes())) {
                gate.filters.push_back(std::move(*filter));
            }
        }
        gate.asks_left = graph.node_table(table).row_node.size() / kAskShare + kFirstAsks;
    }

    void work_out_table(uint32_t table, TableGate& gate) {
        const size_t rows = executor_.graph().node_table(table).row_node.size();
        gate.pass.assign(rows, 1);
        std::vector<uint8_t> answers(rows);
        for (const NodeColumnFilter& filter : gate.filters) {
            filter.run_range(0, rows, answers.data());
            for (size_t r = 0; r < rows; ++r) gate.pass[r] &= answers[r];
        }
    }

    const CypherExecutor& executor_;
    std::string variable_;
    std::vector<const Predicate*> conjuncts_;
    std::vector<TableGate> tables_;
    std::vector<uint8_t> scratch_;
};

// Where the MATCH stands (its WHERE follows), and per node variable of the
// MATCH the gate of the conjuncts pushed onto it (none for a variable that
// took none) and the lookup by a value of the row or one known once (at
// most one).
struct EarlyWhereShape {
    const std::vector<Clause>* clauses;
    size_t at;  // of the MATCH
    std::vector<MatchNode> candidates;
    std::vector<std::unique_ptr<ConjunctGate>> gates;
    std::vector<RowKeyTest> row_keys;
};

// MATCH and WHERE at clauses[at] whose WHERE has a leading conjunct that
// qualifies.
std::optional<EarlyWhereShape> recognise(const CypherExecutor& executor,
                                         const std::vector<Clause>& clauses, size_t at,
                                         const ResultSet& rows) {
    if (at + 1 >= clauses.size()) return std::nullopt;
    const Clause& match_clause = clauses[at];
    const Clause& where_clause = clauses[at + 1];
    if (match_clause.kind != ClauseKind::Match || where_clause.kind != ClauseKind::Where) {
        return std::nullopt;
    }
    const auto& match = match_clause.as<MatchClause>();
    if (!matches_without_shortest_path(match)) return std::nullopt;
    const DirGraph& graph = executor.graph();
    std::vector<MatchNode> candidates = own_node_variables(graph, match, rows);
    if (candidates.empty()) return std::nullopt;

    std::vector<std::unique_ptr<ConjunctGate>> gates(candidates.size());
    std::vector<std::string> variables;
    for (const MatchNode& node : candidates) variables.push_back(node.variable);
    std::vector<RowKeyTest> row_keys;
    bool any = false;
    // The WHERE decides its conjuncts left to right and stops at the first
    // false one; only a prefix of conjuncts that cannot fail may drop rows
    // earlier without hiding an error that a later conjunct would raise.
    for (const Predicate* conjunct : conjuncts_of(where_clause.as<Predicate>())) {
        // A lookup names the few nodes that can pass, before any is tested;
        // a value known once also compiles as a gate, which still tests the
        // whole type column-wise for a row the lookup cannot answer.
        std::optional<RowKeyTest> key = row_key_test(executor, *conjunct, match, variables);
        if (key) {
            const auto looked_up = [&](const RowKeyTest& k) { return k.variable == key->variable; };
            if (std::none_of(row_keys.begin(), row_keys.end(), looked_up)) {
                row_keys.push_back(std::move(*key));
            }
            any = true;
        }
        size_t owner = 0;
        for (; owner < candidates.size(); ++owner) {
            const MatchNode& node = candidates[owner];
            if (NodeColumnFilter::compile(*conjunct, node.variable, graph, node.probe_table,
                                          executor.params(), executor.regexes())) {
                break;
            }
        }
        if (owner == candidates.size()) {
            if (!key) break;
            continue;
        }
        if (!gates[owner]) {
            gates[owner] = std::make_unique<ConjunctGate>(executor, candidates[owner].variable);
        }
        gates[owner]->add(conjunct);
        any = true;
    }
    if (!any) return std::nullopt;
    return EarlyWhereShape{&clauses, at, std::move(candidates), std::move(gates),
                           std::move(row_keys)};
}

// Runs both clauses, and hands their rows on as a MATCH and WHERE without
// the gates would.
size_t answer(const CypherExecutor& executor, const EarlyWhereShape& shape, ResultSet& rows) {
    TextMap<NodeGate> node_gates;
    for (size_t i = 0; i < shape.candidates.size(); ++i) {
        if (!shape.gates[i]) continue;
        ConjunctGate* gate = shape.gates[i].get();
        node_gates.emplace(shape.candidates[i].variable, [gate](uint32_t table, uint32_t row) {
            return gate->passes(table, row);
        });
    }
    std::optional<RowLookups> lookups;
    if (!shape.row_keys.empty()) lookups.emplace(executor, shape.row_keys);
    return run_match_onward(executor, *shape.clauses, shape.at, &node_gates,
                            lookups ? &*lookups : nullptr, rows) -
           shape.at;
}

}  // namespace

size_t run_early_where(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                       size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise, answer>(executor, clauses, at, rows);
}

}  // namespace tw::cypher
