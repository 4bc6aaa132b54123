// WHERE: an index cut for `var.prop = 'text'` conjuncts, then the whole
// predicate on every row that is left. The cut only removes rows the
// predicate would reject as well, so it never changes the result. Rows are
// asked one at a time, so that a MATCH can drop them as it makes them.
#include <memory>
#include <optional>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/execute/clauses.h"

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

// Whether the index on the condition's property files the node under the
// value. Nodes of a type without that index, and rows that bind the name
// to no live node, pass for the predicate to decide.
class IndexCut {
  public:
    IndexCut(const DirGraph& graph, const EqualityCondition& condition)
        : graph_(graph), condition_(condition), property_(graph.find_name(*condition.property)) {}

    bool keeps(const ResultRow& row) {
        if (!property_) return true;
        const NodeIndex* node = row.node_bindings.find(*condition_.variable);
        if (!node || !graph_.is_live(*node)) return true;
        const auto& filed = filed_of(graph_.node_type(*node));
        return !filed || filed->contains(*node);
    }

  private:
    // The nodes of the type filed under the value, or nullopt when the type
    // has no index on the property.
    const std::optional<HashSet<NodeIndex>>& filed_of(NameId type) {
        auto found = filed_by_type_.find(type);
        if (found != filed_by_type_.end()) return found->second;
        std::optional<HashSet<NodeIndex>> filed;
        if (graph_.has_index(type, *property_)) {
            filed.emplace();
            const auto* nodes = graph_.lookup_by_index(type, *property_, *condition_.value);
            if (nodes) filed->insert(nodes->begin(), nodes->end());
        }
        return filed_by_type_.emplace(type, std::move(filed)).first->second;
    }

    const DirGraph& graph_;
    EqualityCondition condition_;
    std::optional<NameId> property_;
    HashMap<NameId, std::optional<HashSet<NodeIndex>>> filed_by_type_;
};

}  // namespace

bool has_index_cut(const Predicate& predicate) {
    std::vector<EqualityCondition> conditions;
    extract_equality_conditions(predicate, conditions);
    return !conditions.empty();
}

struct RowFilter::Cuts {
    std::vector<IndexCut> cuts;
};

RowFilter::RowFilter(const CypherExecutor& executor, const Predicate& predicate)
    : executor_(executor), predicate_(predicate), cuts_(std::make_unique<Cuts>()) {
    std::vector<EqualityCondition> conditions;
    extract_equality_conditions(predicate, conditions);
    cuts_->cuts.reserve(conditions.size());
    for (const EqualityCondition& condition : conditions) {
        cuts_->cuts.emplace_back(executor.graph(), condition);
    }
}

RowFilter::~RowFilter() = default;

bool RowFilter::keeps(const ResultRow& row) {
    // A row the cut removes is never tested: the predicate would reject it
    // too, and it might fail on it.
    for (IndexCut& cut : cuts_->cuts) {
        if (!cut.keeps(row)) return false;
    }
    return executor_.evaluate_predicate(predicate_, row);
}

ResultSet filter_rows(const CypherExecutor& executor, const Predicate& predicate, ResultSet input) {
    RowFilter filter(executor, predicate);
    // Rows are tested once each, in order; kept rows move down in place.
    std::erase_if(input.rows, [&](const ResultRow& row) {
        poll_cancellation();
        return !filter.keeps(row);
    });
    return input;
}

ResultSet run_where(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    return filter_rows(executor, clause.as<Predicate>(), std::move(input));
}

}  // namespace tw::cypher
