// Predicate evaluation: comparisons, connectives, null tests, IN, the text
// tests and EXISTS. Null is the smallest value and equal to itself; values
// of the wrong kind make a test false, never an error. A bare variable that
// stands for a node, relationship or path is null-tested and compared for
// equality by what it stands for (bound_variable.h).
#include <optional>

#include "datatypes/cancellation.h"
#include "datatypes/overloaded.h"
#include "datatypes/value_compare.h"
#include "graph/cypher/execute/bound_variable.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/comparison.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/pattern/pattern_matcher.h"

namespace tw::cypher {
namespace {

template <class Test>
bool text_test(const Value& text, const Value& pattern, Test test) {
    return text.kind() == ValueKind::String && pattern.kind() == ValueKind::String &&
           test(text.as_string(), pattern.as_string());
}

// A parameter of a pattern map that the call did not pass fails the query,
// as a missing parameter does in any expression: left to the matcher, it
// would quietly match nothing and turn NOT EXISTS true.
void require_parameters(const CypherExecutor& executor, const Pattern& pattern) {
    for (const PatternElement& element : pattern.elements) {
        const auto& properties = std::visit(
            [](const auto& e) -> const std::optional<PropertyMatchers>& { return e.properties; },
            element);
        if (!properties) continue;
        for (const auto& [key, matcher] : *properties) {
            if (matcher.kind == PropertyMatcher::Kind::EqualsParam) executor.param(matcher.param);
        }
    }
}

// Whether the patterns of an EXISTS have one match together, as the
// patterns of a MATCH are joined: each runs with the nodes that the row and
// the patterns before it bound, so a name written in two of them is one
// node, and a match must agree with the row's node and relationship
// bindings, as a later MATCH joins them. A pattern through a variable the
// row holds as null matches nowhere. Other names of the row play no part:
// inside EXISTS they are fresh (a name the row holds as a walk, a path, a
// value or another kind was refused before the run: pattern_name_reuses.h).
// The nodes a pattern binds are added to the bound nodes for the patterns
// after it and taken away again, so no row is built.
class ExistsJoin {
  public:
    ExistsJoin(const CypherExecutor& executor, const pred::Exists& exists, const ResultRow& row)
        : executor_(executor), patterns_(exists.patterns), row_(row), bound_(bound_nodes_of(row)) {
        options_.params = &executor.params();
        options_.bound_nodes = &bound_;  // read as each pattern's matcher is made
    }

    bool found() {
        for (const Pattern& pattern : patterns_) require_parameters(executor_, pattern);
        return matches_from(0);
    }

  private:
    bool matches_from(size_t level) {
        const Pattern& pattern = patterns_[level];
        if (meets_null(row_, pattern)) return false;
        // Two pointers, which the matcher's callback holds without allocating.
        struct Search {
            size_t level;
            bool found = false;
        } search{level};
        try {
            PatternMatcher matcher(executor_.graph(), pattern, options_);
            matcher.run([this, &search](const PatternMatch& match) {
                if (!agrees_with_row(row_, match)) return true;  // not this one: look further
                search.found =
                    search.level + 1 == patterns_.size() || matches_after(search.level, match, 0);
                return !search.found;
            });
        } catch (const PatternShapeError& error) {
            fail(error.what());
        }
        return search.found;
    }

    // Binds the nodes of `match` from its variable `from` on that are not
    // bound yet, one per call, then tries the patterns after `level`; each
    // is unbound again on the way back.
    bool matches_after(size_t level, const PatternMatch& match, size_t from) {
        for (size_t v = from; v < match.variables.size(); ++v) {
            const MatchBinding& binding = match.bindings[v];
            if (binding.kind != BindingKind::Node) continue;
            if (!bound_.emplace(match.variables[v], binding.node).second) continue;
            const bool found = matches_after(level, match, v + 1);
            bound_.erase(match.variables[v]);
            return found;
        }
        return matches_from(level + 1);
    }

    const CypherExecutor& executor_;
    const std::vector<Pattern>& patterns_;
    const ResultRow& row_;
    TextMap<NodeIndex> bound_;
    PatternMatchOptions options_;
};

}  // namespace

bool CypherExecutor::evaluate_predicate(const Predicate& predicate, const ResultRow& row,
                                        const GroupRows* group) const {
    auto eval = [&](const Expression& e) { return evaluate(e, row, group); };
    auto decide = [&](const Predicate& p) { return evaluate_predicate(p, row, group); };
    return std::visit(
        Overloaded{
            [&](const pred::Comparison& n) {
                const bool equality = n.op == ComparisonOperator::Equals;
                if (equality || n.op == ComparisonOperator::NotEquals) {
                    if (const auto same = bound_variables_equal(graph_, row, n.left, n.right)) {
                        return *same == equality;
                    }
                }
                Value left = eval(n.left);
                return cypher_compare(left, n.op, eval(n.right), &regexes_);
            },
            [&](const pred::And& n) { return decide(*n.left) && decide(*n.right); },
            [&](const pred::Or& n) { return decide(*n.left) || decide(*n.right); },
            [&](const pred::Not& n) { return !decide(*n.operand); },
            [&]<int Negated>(const pred::NullTest<Negated>& n) {
                const std::optional<bool> bound = bound_variable_is_null(graph_, row, n.operand);
                const bool is_null = bound ? *bound : eval(n.operand).is_null();
                return is_null != static_cast<bool>(Negated);
            },
            [&](const pred::In& n) {
                const Value value = eval(n.expr);
                if (const FilterCondition* members = in_lists_.find_or_build(n, eval)) {
                    return members->matches(value);
                }
                for (const Expression& item : n.list) {
                    poll_cancellation();
                    if (const auto same = bound_variables_equal(graph_, row, n.expr, item)) {
                        if (*same) return true;
                    } else if (values_equal(value, eval(item))) {
                        return true;
                    }
                }
                return false;
            },
            [&](const pred::StartsWith& n) {
                Value text = eval(n.expr);
                return text_test(text, eval(n.pattern),
                                 [](auto t, auto p) { return t.substr(0, p.size()) == p; });
            },
            [&](const pred::EndsWith& n) {
                Value text = eval(n.expr);
                return text_test(text, eval(n.pattern), [](auto t, auto p) {
                    return t.size() >= p.size() && t.substr(t.size() - p.size()) == p;
                });
            },
            [&](const pred::Contains& n) {
                Value text = eval(n.expr);
                return text_test(text, eval(n.pattern), [](auto t, auto p) {
                    return t.find(p) != std::string_view::npos;
                });
            },
            [&](const pred::Exists& n) { return ExistsJoin(*this, n, row).found(); },
        },
        predicate.node);
}

}  // namespace tw::cypher
