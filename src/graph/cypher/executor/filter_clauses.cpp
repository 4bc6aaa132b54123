// WHERE: an index cut for `var.prop = 'text'` conjuncts, then the whole
// predicate on every row that is left. The cut only removes rows the
// predicate would reject as well, so it never changes the result.
#include <optional>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/executor/clauses.h"

namespace tw::cypher {
namespace {

// A conjunct `variable.property = value` that an index can decide.
struct EqualityCondition {
    const std::string* variable;
    const std::string* property;
    const Value* value;
};

// Only a text or boolean literal equals exactly the values filed under it
// in an index: a number also equals the other number kinds, which sit under
// other keys. The node field names do not read the property map the
// indexes are built from.
bool index_decides(const expr::PropertyAccess& access, const Value& literal) {
    const ValueKind kind = literal.kind();
    return (kind == ValueKind::String || kind == ValueKind::Boolean) &&
           !is_node_field_name(access.property);
}

void extract_equality_conditions(const Predicate& predicate, std::vector<EqualityCondition>& out) {
    if (const auto* both = predicate.get_if<pred::And>()) {
        extract_equality_conditions(*both->left, out);
        extract_equality_conditions(*both->right, out);
        return;
    }
    const auto* comparison = predicate.get_if<pred::Comparison>();
    if (!comparison || comparison->op != ComparisonOperator::Equals) return;
    const auto* access = comparison->left.get_if<expr::PropertyAccess>();
    const auto* literal = comparison->right.get_if<expr::Literal>();
    if (!access || !literal) {
        access = comparison->right.get_if<expr::PropertyAccess>();
        literal = comparison->left.get_if<expr::Literal>();
    }
    if (access && literal && index_decides(*access, literal->value)) {
        out.push_back(EqualityCondition{&access->variable, &access->property, &literal->value});
    }
}

// Removes the rows whose variable is a node of a type indexed on the
// property and not filed under the value. Rows of other types, and rows
// that bind the name to no live node, stay for the predicate to decide.
void cut_by_index(const DirGraph& graph, const EqualityCondition& condition,
                  std::vector<ResultRow>& rows) {
    const auto property = graph.find_name(*condition.property);
    if (!property) return;
    // Per node type: the nodes filed under the value, or nullopt when the
    // type has no index on the property.
    HashMap<NameId, std::optional<HashSet<NodeIndex>>> filed_by_type;
    auto filed_of = [&](NameId type) -> const std::optional<HashSet<NodeIndex>>& {
        auto found = filed_by_type.find(type);
        if (found != filed_by_type.end()) return found->second;
        std::optional<HashSet<NodeIndex>> filed;
        if (graph.has_index(type, *property)) {
            filed.emplace();
            const auto* nodes = graph.lookup_by_index(type, *property, *condition.value);
            if (nodes) filed->insert(nodes->begin(), nodes->end());
        }
        return filed_by_type.emplace(type, std::move(filed)).first->second;
    };
    std::erase_if(rows, [&](const ResultRow& row) {
        const NodeIndex* node = row.node_bindings.find(*condition.variable);
        if (!node || !graph.is_live(*node)) return false;
        const auto& filed = filed_of(graph.node_type(*node));
        return filed && !filed->contains(*node);
    });
}

}  // namespace

bool has_index_cut(const Predicate& predicate) {
    std::vector<EqualityCondition> conditions;
    extract_equality_conditions(predicate, conditions);
    return !conditions.empty();
}

ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate, ResultSet input) {
    std::vector<EqualityCondition> conditions;
    extract_equality_conditions(predicate, conditions);
    for (const EqualityCondition& condition : conditions) {
        if (input.rows.empty()) break;
        cut_by_index(executor.graph(), condition, input.rows);
    }
    // Rows are tested once each, in order; kept rows move down in place.
    std::erase_if(input.rows, [&](const ResultRow& row) {
        poll_cancellation();
        return !executor.evaluate_predicate(predicate, row);
    });
    return input;
}

ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    return filter_rows(executor, clause.as<Predicate>(), std::move(input));
}

}  // namespace tw::cypher
