/*
 * Narrows the candidate nodes of a MATCH variable, per incoming row, by a WHERE equality on the
 * node's id or on an indexed property. row_key_test turns a conjunct into a RowKeyTest once; it
 * checks the node's type, the index, and that the compared value depends only on the row.
 * looked_up_nodes evaluates that value for a row and reads the id or property index. where_lookup
 * serves a lone node before a WHERE, and RowLookups::narrow applies its tests to each pattern a
 * row reaches.
 */
#include "graph/cypher/execute/row_lookups.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "datatypes/overloaded.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/execute/node_column_filter.h"
#include "graph/cypher/parse/node_field_names.h"
#include "graph/query/index_candidates.h"

namespace tw::cypher {
namespace {

// Flattens nested ANDs depth first, left before right, so `a AND (b AND c)` gives a, b, c. Any
// other predicate, an OR included, is one conjunct.
void add_conjuncts(const Predicate& predicate, std::vector<const Predicate*>& out) {
    if (const auto* both = predicate.get_if<pred::And>()) {
        add_conjuncts(*both->left, out);
        add_conjuncts(*both->right, out);
        return;
    }
    out.push_back(&predicate);
}

// Whether the MATCH binds `name`: one of its node or relationship
// variables, its path variable, or the name of one of its unnamed walks.
bool bound_by_match(const MatchClause& match, const std::string& name) {
    // A name with this prefix counts as bound whatever the MATCH holds, so a value that reads it
    // is never taken as independent of the tried node.
    if (name.starts_with("__anon_")) return true;
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            const std::optional<std::string>& variable = std::visit(
                [](const auto& e) -> const auto& { return e.variable; }, element);
            if (variable == name) return true;
        }
    }
    return std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                       [&](const PathAssignment& path) { return path.variable == name; });
}

// Whether `value` gives the same value for every node the MATCH tries, and
// gives it without failing: names the MATCH does not bind and their
// fields, literals, given parameters, and arithmetic of those. A call may
// give another value each time, or fail, and is left to the WHERE.
bool reads_the_row(const CypherExecutor& executor, const Expression& value,
                   const MatchClause& match) {
    auto reads = [&](const Expression& e) { return reads_the_row(executor, e, match); };
    // A variable or property read counts only when the MATCH does not bind its name, and a
    // parameter only when the run was given it. Arithmetic and negation count when every operand
    // does. Comparisons, calls and all other forms fall to the last case and are refused.
    return std::visit(
        Overloaded{
            [&](const expr::Variable& n) { return !bound_by_match(match, n.name); },
            [&](const expr::PropertyAccess& n) { return !bound_by_match(match, n.variable); },
            [](const expr::Literal&) { return true; },
            [&](const expr::Parameter& n) { return executor.params().contains(n.name); },
            [&]<int K>(const expr::Arithmetic<K>& n) { return reads(*n.left) && reads(*n.right); },
            [&](const expr::Negate& n) { return reads(*n.operand); },
            [](const auto&) { return false; },
        },
        value.node);
}

// The type of the nodes `variable` can stand for: the label of any of its
// positions in the MATCH, when the graph has that type.
std::optional<NameId> type_of(const DirGraph& graph, const MatchClause& match,
                              const std::string& variable) {
    // The first labelled position of the variable decides: when the graph has no type of that name
    // the answer is none, and later positions are not looked at.
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            const auto* node = std::get_if<NodePattern>(&element);
            if (node && node->variable == variable && node->node_type) {
                return graph.find_name(*node->node_type);
            }
        }
    }
    return std::nullopt;
}

bool names_node_of(const Pattern& pattern, const std::string& variable) {
    return std::any_of(pattern.elements.begin(), pattern.elements.end(),
                       [&](const PatternElement& element) {
                           const auto* node = std::get_if<NodePattern>(&element);
                           return node && node->variable == variable;
                       });
}

}  // namespace

std::vector<const Predicate*> conjuncts_of(const Predicate& predicate) {
    std::vector<const Predicate*> out;
    add_conjuncts(predicate, out);
    return out;
}

std::optional<RowKeyTest> row_key_test(const CypherExecutor& executor, const Predicate& conjunct,
                                       const MatchClause& match,
                                       const std::vector<std::string>& variables) {
    const auto* comparison = conjunct.get_if<pred::Comparison>();
    if (!comparison || comparison->op != ComparisonOperator::Equals) return std::nullopt;
    const DirGraph& graph = executor.graph();
    // Each side is tried as the key, left first. In `35 = n.k` the left side is not a property
    // access, so n.k becomes the key and 35 the value.
    for (int side = 0; side < 2; ++side) {
        const Expression& key = side == 0 ? comparison->left : comparison->right;
        const Expression& value = side == 0 ? comparison->right : comparison->left;
        const auto* access = key.get_if<expr::PropertyAccess>();
        if (!access ||
            std::find(variables.begin(), variables.end(), access->variable) == variables.end()) {
            continue;
        }
        const std::optional<NameId> type = type_of(graph, match, access->variable);
        // Without a type there is no index to read, and a value that reads what the MATCH binds
        // would change with the node tried.
        if (!type || !reads_the_row(executor, value, match)) continue;
        RowKeyTest test{access->variable, *type, std::nullopt, &value};
        const NodeField field = node_field_of(access->property);
        // An ordinary property needs an index on the type. The id needs none here, because
        // looked_up_nodes builds the id index itself. Any other node field is skipped.
        if (field == NodeField::Property) {
            test.property = graph.find_name(access->property);
            if (!test.property || !graph.has_index(*type, *test.property)) continue;
        } else if (field != NodeField::Id) {
            continue;
        }
        return test;
    }
    return std::nullopt;
}

std::optional<std::vector<NodeIndex>> looked_up_nodes(const CypherExecutor& executor,
                                                      const RowKeyTest& test,
                                                      const ResultRow& row) {
    const DirGraph& graph = executor.graph();
    // The id index names every node an id can find only while no two nodes
    // of the type share an id; it is built on the first lookup.
    if (!test.property) {
        graph.build_id_index(test.node_type);
        if (!graph.distinct_id_index(test.node_type)) return std::nullopt;
    }
    const Value value = executor.evaluate(*test.value, row);
    // A node without the property reads it as null, which equals null.
    if (test.property && kind_of(value) == ValueKind::Null) return std::nullopt;
    // When the value cannot be given as a list of every key it loosely equals, the lookup answers
    // nothing and the whole type stays in play.
    const std::optional<std::vector<Value>> keys = loosely_equal_keys(value);
    if (!keys) return std::nullopt;
    std::vector<NodeIndex> found;
    if (test.property) {
        for (const Value& key : *keys) {
            if (const auto* nodes = graph.lookup_by_index(test.node_type, *test.property, key)) {
                found.insert(found.end(), nodes->begin(), nodes->end());
            }
        }
    } else {
        const IdIndex& index = *graph.built_id_index(test.node_type);
        for (const Value& key : *keys) {
            if (auto hit = index.find(key); hit != index.end()) found.push_back(hit->second);
        }
    }
    // Several keys can each add nodes, so the list is sorted when it is not already and then
    // deduplicated, which gives the ascending, duplicate-free order callers expect.
    if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<std::vector<NodeIndex>> where_lookup(const CypherExecutor& executor,
                                                   const MatchClause& match, const Predicate& where,
                                                   const std::string& variable,
                                                   const ResultRow& row) {
    const DirGraph& graph = executor.graph();
    const std::optional<NameId> type = type_of(graph, match, variable);
    // A type without a node table cannot have its other conjuncts compiled column-wise, so no
    // lookup is offered.
    const std::optional<uint32_t> table = type ? graph.find_node_table(*type) : std::nullopt;
    if (!table) return std::nullopt;
    const std::vector<std::string> variables{variable};
    for (const Predicate* conjunct : conjuncts_of(where)) {
        // A lookup conjunct that cannot answer for this row is passed over, and later conjuncts
        // are still tried. For example, an id shared by two nodes leaves the lookup to a later
        // indexed equality.
        if (auto test = row_key_test(executor, *conjunct, match, variables)) {
            if (auto found = looked_up_nodes(executor, *test, row)) return found;
            continue;
        }
        // Any other conjunct ahead of the lookup must compile column-wise. One that does not could
        // fail on a node the lookup would leave out, so the search stops. The compiled filter
        // itself is discarded.
        if (!NodeColumnFilter::compile(*conjunct, variable, graph, *table, executor.params(),
                                       executor.regexes())) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

RowLookups::RowLookups(const CypherExecutor& executor, std::vector<RowKeyTest> tests)
    : executor_(executor), tests_(std::move(tests)) {}

void RowLookups::narrow(const ResultRow& row, const Pattern& pattern,
                        TextMap<std::vector<NodeIndex>>& out) const {
    out.clear();
    for (const RowKeyTest& test : tests_) {
        // A variable the row already binds is fixed by that binding, and a test for a variable
        // this pattern does not name has nothing to narrow.
        if (row.node_bindings.find(test.variable) || !names_node_of(pattern, test.variable)) {
            continue;
        }
        // A variable whose lookup cannot answer for this row gets no entry, so it stays
        // unnarrowed.
        if (auto found = looked_up_nodes(executor_, test, row)) {
            out.insert_or_assign(test.variable, std::move(*found));
        }
    }
}

}  // namespace tw::cypher
