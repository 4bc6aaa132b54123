// A shortestPath MATCH followed by WHERE that holds an end's id, or an
// indexed property of it, equal to a value of the row (`a.id = 10`,
// `b.k = $k`): the type's id index or the property index names the ends
// that can pass, and the search runs between those instead of between
// every pair of nodes of the two types. The WHERE still tests every row the
// search makes; the rows it is not asked about are rows it would drop.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/row_lookups.h"
#include "graph/cypher/execute/shortcut_rules.h"
#include "graph/cypher/execute/shortest_path.h"

namespace tw::cypher {
namespace {

struct ShortestPathWhere {
    const MatchClause* match;
    const Predicate* where;
    std::vector<RowKeyTest> tests;
};

// The lookups of the WHERE's leading conjuncts, left to right, stopping at
// the first that is no lookup: the WHERE stops at the first false
// conjunct, so a row a lookup leaves out is one the conjuncts before it,
// which cannot fail, pass on to it to reject. One per end.
std::vector<RowKeyTest> leading_lookups(const CypherExecutor& executor, const Predicate& where,
                                        const MatchClause& match,
                                        const std::vector<std::string>& ends) {
    std::vector<RowKeyTest> tests;
    for (const Predicate* conjunct : conjuncts_of(where)) {
        std::optional<RowKeyTest> test = row_key_test(executor, *conjunct, match, ends);
        if (!test) break;
        const auto same_end = [&](const RowKeyTest& t) { return t.variable == test->variable; };
        if (std::none_of(tests.begin(), tests.end(), same_end)) tests.push_back(std::move(*test));
    }
    return tests;
}

std::optional<ShortestPathWhere> recognise(const CypherExecutor& executor,
                                           const std::vector<Clause>& clauses, size_t at,
                                           const ResultSet& /*rows*/) {
    if (at + 1 >= clauses.size() || clauses[at].kind != ClauseKind::Match ||
        clauses[at + 1].kind != ClauseKind::Where) {
        return std::nullopt;
    }
    const auto& match = clauses[at].as<MatchClause>();
    const Pattern* pattern = shortest_path_pattern(match);
    if (!pattern) return std::nullopt;
    std::vector<std::string> ends;
    for (const PatternElement* element : {&pattern->elements.front(), &pattern->elements.back()}) {
        if (const auto& variable = std::get<NodePattern>(*element).variable) {
            ends.push_back(*variable);
        }
    }
    const auto& where = clauses[at + 1].as<Predicate>();
    std::vector<RowKeyTest> tests = leading_lookups(executor, where, match, ends);
    if (tests.empty()) return std::nullopt;
    return ShortestPathWhere{&match, &where, std::move(tests)};
}

size_t answer(const CypherExecutor& executor, ShortestPathWhere shape, ResultSet& rows) {
    const RowLookups lookups(executor, std::move(shape.tests));
    rows = filter_rows(executor, *shape.where,
                       run_shortest_path(executor, *shape.match, std::move(rows), &lookups));
    return 2;
}

}  // namespace

size_t run_shortest_path_where(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                               size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise, answer>(executor, clauses, at, rows);
}

}  // namespace tw::cypher
