#include "graph/cypher/execute/optional_count_fusion.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "datatypes/ascii_case.h"

namespace tw::cypher {
namespace {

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

// Whether an element of the clause's patterns names `variable`: a node
// (`nodes`) or a relationship, single or variable-length.
bool pattern_names(const MatchClause& match, std::string_view variable, bool nodes) {
    for (const Pattern& pattern : match.patterns) {
        for (const PatternElement& element : pattern.elements) {
            const auto* node = std::get_if<NodePattern>(&element);
            const auto* edge = std::get_if<EdgePattern>(&element);
            if (nodes ? node && node->variable == variable : edge && edge->variable == variable) {
                return true;
            }
        }
    }
    return false;
}

void fuse_branch(std::vector<Clause>& clauses) {
    // Most queries have no OPTIONAL MATCH to fuse: they skip the reading of
    // the names, which each run of a short query would pay for.
    const bool optional = std::any_of(clauses.begin(), clauses.end(), [](const Clause& clause) {
        return clause.kind == ClauseKind::OptionalMatch;
    });
    NameScope held;
    for (size_t k = 0; k < clauses.size(); ++k) {
        if (clauses[k].kind == ClauseKind::Union) {
            fuse_optional_match_counts(*clauses[k].as<UnionClause>().query);
            return;
        }
        if (!optional) continue;
        if (k > 0 && k + 1 < clauses.size() && clauses[k].kind == ClauseKind::OptionalMatch &&
            clauses[k + 1].kind == ClauseKind::With &&
            fuses_optional_count(clauses[k].as<MatchClause>(), clauses[k + 1].as<WithClause>(),
                                 held)) {
            FusedOptionalMatchAggregate fused{std::move(clauses[k].as<MatchClause>()),
                                              std::move(clauses[k + 1].as<WithClause>())};
            clauses[k] = Clause(ClauseKind::FusedOptionalMatchAggregate, std::move(fused));
            clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        }
        held.bind_pattern_variables(clauses[k]);
        held.pass_on(clauses[k]);
    }
}

}  // namespace

bool fuses_optional_count(const MatchClause& match, const WithClause& with, const NameScope& held) {
    if (!match.path_assignments.empty()) return false;
    bool counts = false;
    for (const ProjectionItem& item : with.items) {
        if (is_fusable_count(item.expression)) {
            counts = true;
            continue;
        }
        const auto* variable = item.expression.get_if<expr::Variable>();
        if (!variable || pattern_names(match, variable->name, false)) return false;
        if (pattern_names(match, variable->name, true) &&
            held.binding(variable->name) != VariableKind::Node) {
            return false;
        }
    }
    return counts;
}

void fuse_optional_match_counts(CypherQuery& query) {
    fuse_branch(query.clauses);
}

}  // namespace tw::cypher
