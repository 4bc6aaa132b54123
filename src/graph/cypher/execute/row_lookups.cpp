#include "graph/cypher/execute/row_lookups.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "datatypes/overloaded.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/parse/node_field_names.h"
#include "graph/query/index_candidates.h"

namespace tw::cypher {
namespace {

// Whether the MATCH binds `name`: one of its node or relationship
// variables, its path variable, or the name of one of its unnamed walks.
bool bound_by_match(const MatchClause& match, const std::string& name) {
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

std::optional<RowKeyTest> row_key_test(const CypherExecutor& executor, const Predicate& conjunct,
                                       const MatchClause& match,
                                       const std::vector<std::string>& variables) {
    const auto* comparison = conjunct.get_if<pred::Comparison>();
    if (!comparison || comparison->op != ComparisonOperator::Equals) return std::nullopt;
    const DirGraph& graph = executor.graph();
    for (int side = 0; side < 2; ++side) {
        const Expression& key = side == 0 ? comparison->left : comparison->right;
        const Expression& value = side == 0 ? comparison->right : comparison->left;
        const auto* access = key.get_if<expr::PropertyAccess>();
        if (!access ||
            std::find(variables.begin(), variables.end(), access->variable) == variables.end()) {
            continue;
        }
        const std::optional<NameId> type = type_of(graph, match, access->variable);
        if (!type || !reads_the_row(executor, value, match)) continue;
        RowKeyTest test{access->variable, *type, std::nullopt, &value};
        const NodeField field = node_field_of(access->property);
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

RowLookups::RowLookups(const CypherExecutor& executor, std::vector<RowKeyTest> tests)
    : executor_(executor), tests_(std::move(tests)), ids_distinct_(tests_.size(), -1) {}

void RowLookups::narrow(const ResultRow& row, const Pattern& pattern,
                        TextMap<std::vector<NodeIndex>>& out) const {
    out.clear();
    for (size_t t = 0; t < tests_.size(); ++t) {
        const std::string& variable = tests_[t].variable;
        if (row.node_bindings.find(variable) || !names_node_of(pattern, variable)) continue;
        if (auto found = candidates(t, row)) out.insert_or_assign(variable, std::move(*found));
    }
}

std::optional<std::vector<NodeIndex>> RowLookups::candidates(size_t t, const ResultRow& row) const {
    const RowKeyTest& test = tests_[t];
    const DirGraph& graph = executor_.graph();
    if (!test.property) {
        if (ids_distinct_[t] < 0) {
            graph.build_id_index(test.node_type);
            ids_distinct_[t] = graph.distinct_id_index(test.node_type) != nullptr;
        }
        if (!ids_distinct_[t]) return std::nullopt;
    }
    const Value value = executor_.evaluate(*test.value, row);
    // A node without the property reads it as null, which equals null.
    if (test.property && kind_of(value) == ValueKind::Null) return std::nullopt;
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
    if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace tw::cypher
