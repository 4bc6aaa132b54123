#include "graph/cypher/plan/planner.h"

#include <algorithm>
#include <string_view>

#include "datatypes/ascii_case.h"
#include "graph/cypher/parse/node_field_names.h"

namespace tw::cypher {
namespace {

// The first node element of `match` that names `variable`, or nullptr.
template <class Match>
auto* first_node_named(Match& match, std::string_view variable) {
    using Node = std::conditional_t<std::is_const_v<Match>, const NodePattern, NodePattern>;
    for (auto& pattern : match.patterns) {
        for (auto& element : pattern.elements) {
            auto* node = std::get_if<NodePattern>(&element);
            if (node && node->variable == variable) return static_cast<Node*>(node);
        }
    }
    return static_cast<Node*>(nullptr);
}

bool tests_property(const NodePattern& node, std::string_view property) {
    return node.properties &&
           std::any_of(node.properties->begin(), node.properties->end(),
                       [&](const auto& entry) { return entry.first == property; });
}

// The value an equality side stands for when it may move: a text or
// boolean literal, or a parameter given as one.
const Value* pushable_value(const Expression& side, const TextMap<Value>& params) {
    const Value* value = nullptr;
    if (const auto* literal = side.get_if<expr::Literal>()) {
        value = &literal->value;
    } else if (const auto* parameter = side.get_if<expr::Parameter>()) {
        auto found = params.find(parameter->name);
        if (found != params.end()) value = &found->second;
    }
    if (!value) return nullptr;
    const ValueKind kind = value->kind();
    return kind == ValueKind::String || kind == ValueKind::Boolean ? value : nullptr;
}

// The condition that `comparison` can move as, if any.
std::optional<PushdownCondition> as_condition(const pred::Comparison& comparison,
                                              const MatchClause& match,
                                              const TextMap<Value>& params,
                                              const std::vector<PushdownCondition>& taken) {
    if (comparison.op != ComparisonOperator::Equals) return std::nullopt;
    const auto* access = comparison.left.get_if<expr::PropertyAccess>();
    const Value* value = pushable_value(comparison.right, params);
    if (!access || !value) {
        access = comparison.right.get_if<expr::PropertyAccess>();
        value = pushable_value(comparison.left, params);
    }
    if (!access || !value || is_node_field_name(access->property)) return std::nullopt;
    const NodePattern* node = first_node_named(match, access->variable);
    // A property the pattern tests already keeps its own test; the WHERE
    // keeps the other.
    if (!node || tests_property(*node, access->property)) return std::nullopt;
    for (const PushdownCondition& earlier : taken) {
        if (earlier.variable == access->variable && earlier.property == access->property) {
            return std::nullopt;
        }
    }
    return PushdownCondition{access->variable, access->property, *value};
}

// Moves the equality conditions of each WHERE right after a MATCH into the
// MATCH's node patterns; a WHERE left empty goes.
void push_down_equalities(std::vector<Clause>& clauses, const TextMap<Value>& params) {
    size_t i = 0;
    while (i + 1 < clauses.size()) {
        if (clauses[i].kind != ClauseKind::Match || clauses[i + 1].kind != ClauseKind::Where) {
            ++i;
            continue;
        }
        auto& match = clauses[i].as<MatchClause>();
        auto& where = clauses[i + 1].as<Predicate>();
        std::vector<PushdownCondition> taken;
        std::optional<Predicate> rest =
            split_pushdown_predicate(std::move(where), match, params, taken);
        for (PushdownCondition& condition : taken) {
            NodePattern* node = first_node_named(match, condition.variable);
            if (!node->properties) node->properties.emplace();
            node->properties->emplace_back(std::move(condition.property),
                                           PropertyMatcher::equals(std::move(condition.value)));
        }
        if (rest) {
            where = std::move(*rest);
            ++i;
        } else {
            // The same MATCH then meets the clause after the WHERE.
            clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
}

// count(*) or count(variable): what these count follows from the number of
// matches of each row alone, so the fused clause can give it.
bool is_fusable_count(const Expression& e) {
    const auto* call = e.get_if<expr::FunctionCall>();
    if (!call || !equals_ignore_ascii_case(call->name, "count") || call->distinct ||
        call->args.size() != 1) {
        return false;
    }
    const ExpressionKind kind = call->args[0].kind();
    return kind == ExpressionKind::Star || kind == ExpressionKind::Variable;
}

// Edge and variable-length path variables of the clause's patterns.
bool names_edge_of(const MatchClause& match, std::string_view variable) {
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            const auto* edge = std::get_if<EdgePattern>(&element);
            if (edge && edge->variable == variable) return true;
        }
    }
    return false;
}

// A WITH that only passes variables on and counts, after an OPTIONAL MATCH
// whose rows the fused clause can count instead of building them: every
// item is a variable that no edge of the patterns binds, or a fusable
// count, and at least one is a count. Path assignments are left to the
// general clauses.
bool fuses_with(const MatchClause& match, const WithClause& with) {
    if (!match.path_assignments.empty()) return false;
    bool counts = false;
    for (const ProjectionItem& item : with.items) {
        if (is_fusable_count(item.expression)) {
            counts = true;
        } else if (const auto* variable = item.expression.get_if<expr::Variable>()) {
            if (names_edge_of(match, variable->name)) return false;
        } else {
            return false;
        }
    }
    return counts;
}

// The first clause sees no rows yet, so an OPTIONAL MATCH there matches
// like MATCH: only a later one is fused.
void fuse_optional_match_counts(std::vector<Clause>& clauses) {
    for (size_t k = 2; k < clauses.size(); ++k) {
        if (clauses[k - 1].kind != ClauseKind::OptionalMatch ||
            clauses[k].kind != ClauseKind::With ||
            !fuses_with(clauses[k - 1].as<MatchClause>(), clauses[k].as<WithClause>())) {
            continue;
        }
        FusedOptionalMatchAggregate fused{std::move(clauses[k - 1].as<MatchClause>()),
                                          std::move(clauses[k].as<WithClause>())};
        clauses[k - 1] = Clause(ClauseKind::FusedOptionalMatchAggregate, std::move(fused));
        clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

}  // namespace

std::optional<Predicate> split_pushdown_predicate(Predicate predicate, const MatchClause& match,
                                                  const TextMap<Value>& params,
                                                  std::vector<PushdownCondition>& taken) {
    if (auto* conjunction = std::get_if<pred::And>(&predicate.node)) {
        std::optional<Predicate> left =
            split_pushdown_predicate(std::move(*conjunction->left), match, params, taken);
        std::optional<Predicate> right =
            split_pushdown_predicate(std::move(*conjunction->right), match, params, taken);
        if (left && right) return Predicate(pred::And{std::move(*left), std::move(*right)});
        return left ? std::move(left) : std::move(right);
    }
    if (const auto* comparison = predicate.get_if<pred::Comparison>()) {
        if (auto condition = as_condition(*comparison, match, params, taken)) {
            taken.push_back(std::move(*condition));
            return std::nullopt;
        }
    }
    return predicate;
}

void optimize_query(CypherQuery& query, const DirGraph& /*store*/, const TextMap<Value>& params) {
    push_down_equalities(query.clauses, params);
    fuse_optional_match_counts(query.clauses);
}

}  // namespace tw::cypher
