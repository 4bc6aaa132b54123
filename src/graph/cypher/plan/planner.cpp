/*
 * Rewrites a parsed query's top-level clauses so that equality tests in a WHERE directly after a
 * MATCH become property matchers on that MATCH's node patterns. optimize_query hands the clause
 * list to push_down_equalities. For each MATCH–WHERE pair it calls split_pushdown_predicate, which
 * walks the WHERE's AND chain and asks as_condition whether each comparison may move. Moved
 * conditions are collected in a per-pair vector and then appended as Equals matchers to the first
 * node pattern bound to their variable. The WHERE keeps only the remainder, or is dropped when
 * nothing is left.
 */
#include "graph/cypher/plan/planner.h"

#include <algorithm>
#include <string_view>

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
            // Casting both returns to Node* gives auto* a single deduced type, which is const only
            // when Match is const; only the first node with the name is ever returned.
            if (node && node->variable == variable) return static_cast<Node*>(node);
        }
    }
    return static_cast<Node*>(nullptr);
}

// False when the pattern has no property map at all; otherwise true if any entry's key equals
// `property`, whatever its matcher is.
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
        // A parameter absent from `params` leaves value null, so the comparison stays in the
        // WHERE.
        auto found = params.find(parameter->name);
        if (found != params.end()) value = &found->second;
    }
    if (!value) return nullptr;
    const ValueKind kind = value->kind();
    // Numbers and other kinds stay where they are: in `n.age = 3` the literal is not String or
    // Boolean, so nullptr comes back.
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
    // Tries `prop = value` first and, failing that, `value = prop`, so `'Ann' = n.name` moves as
    // well; when both sides are property accesses, both tries fail.
    if (!access || !value) {
        access = comparison.right.get_if<expr::PropertyAccess>();
        value = pushable_value(comparison.left, params);
    }
    if (!access || !value || is_node_field_name(access->property)) return std::nullopt;
    // No node of this MATCH names the variable, as with an edge variable or one bound by an
    // earlier clause, so nothing moves.
    const NodePattern* node = first_node_named(match, access->variable);
    // A property the pattern tests already keeps its own test; the WHERE
    // keeps the other.
    if (!node || tests_property(*node, access->property)) return std::nullopt;
    // Only the first equality per variable and property moves: in `n.k = 'a' AND n.k = 'b'` the
    // second stays in the WHERE, so the pattern gains at most one matcher per key.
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
    // The loop needs a clause after clauses[i]; i advances past non-pairs and past a pair whose
    // WHERE kept something, and stays put after an erase.
    while (i + 1 < clauses.size()) {
        if (clauses[i].kind != ClauseKind::Match || clauses[i + 1].kind != ClauseKind::Where) {
            ++i;
            continue;
        }
        auto& match = clauses[i].as<MatchClause>();
        auto& where = clauses[i + 1].as<Predicate>();
        // A fresh vector per pair, so the duplicate check in as_condition sees only the conditions
        // taken from this WHERE.
        std::vector<PushdownCondition> taken;
        std::optional<Predicate> rest =
            split_pushdown_predicate(std::move(where), match, params, taken);
        for (PushdownCondition& condition : taken) {
            // Never null: as_condition took this variable only after finding a node for it in this
            // same match.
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

}  // namespace

std::optional<Predicate> split_pushdown_predicate(Predicate predicate, const MatchClause& match,
                                                  const TextMap<Value>& params,
                                                  std::vector<PushdownCondition>& taken) {
    // The left side is split before the right, which keeps `taken` in left-to-right order; for
    // example, `a AND (b AND c)` with only b movable yields `a AND c`.
    if (auto* conjunction = std::get_if<pred::And>(&predicate.node)) {
        std::optional<Predicate> left =
            split_pushdown_predicate(std::move(*conjunction->left), match, params, taken);
        std::optional<Predicate> right =
            split_pushdown_predicate(std::move(*conjunction->right), match, params, taken);
        if (left && right) return Predicate(pred::And{std::move(*left), std::move(*right)});
        return left ? std::move(left) : std::move(right);
    }
    // Only AND is descended, so a comparison under OR or NOT never moves; any other predicate
    // comes back whole.
    if (const auto* comparison = predicate.get_if<pred::Comparison>()) {
        if (auto condition = as_condition(*comparison, match, params, taken)) {
            taken.push_back(std::move(*condition));
            return std::nullopt;
        }
    }
    return predicate;
}

// The store argument is unused; only the equality pushdown runs.
void optimize_query(CypherQuery& query, const DirGraph& /*store*/, const TextMap<Value>& params) {
    push_down_equalities(query.clauses, params);
}

}  // namespace tw::cypher
