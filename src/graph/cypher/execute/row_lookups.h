// A WHERE equality between a MATCH node's id, or a property of it that has
// an index, and a value that does not depend on the node: one the incoming
// row gives (`n.id = i`, `n.k = row.k`) or one known once (`n.id = $id`,
// `n.k = 35`). The value is worked out once per row, and the type's id index
// or the property index names every node that can equal it, so that the
// MATCH tries those nodes instead of the whole type. The WHERE still tests
// every row made of them; the lookup only leaves out nodes it would drop.
//
// Cypher's equality is loose across the number kinds (1 = 1.0), so a number
// is looked up under every kind that can equal it. A row whose value no
// lookup can answer for every node (null against a property, which a node
// without it equals; a whole float of 2^53 or more, which equals many
// integers; an id that several nodes of the type share) is matched against
// the whole type, as without the lookup.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/cypher/execute/executor.h"

namespace tw::cypher {

// The conjuncts of a WHERE's AND chain, left to right: the order in which
// it decides them, stopping at the first false one.
std::vector<const Predicate*> conjuncts_of(const Predicate& predicate);

struct RowKeyTest {
    std::string variable;
    NameId node_type = kNoIndex;
    std::optional<NameId> property;  // none: the node's id
    const Expression* value = nullptr;
};

// The test made by `conjunct` when it is `v.key = value` (either way round)
// for one of `variables` (node variables of `match` that no incoming row
// binds), where v has a type in `match`, key is `id` or a property with an
// index on that type, and `value` is a read of the row that cannot fail and
// reads nothing that `match` binds.
std::optional<RowKeyTest> row_key_test(const CypherExecutor& executor, const Predicate& conjunct,
                                       const MatchClause& match,
                                       const std::vector<std::string>& variables);

// The nodes `test` names for `row`, in ascending index; none when the
// lookup cannot name every node that can be equal.
std::optional<std::vector<NodeIndex>> looked_up_nodes(const CypherExecutor& executor,
                                                      const RowKeyTest& test, const ResultRow& row);

// The nodes a lookup lets `variable`, the one node of `match`, stand for
// under the WHERE `where` right after it, for `row`: by the first conjunct
// whose lookup can answer, when every conjunct before it cannot fail (it
// compiles column-wise for the variable's type), so that the WHERE would
// meet no error on a node the lookup leaves out. Ascending index; none when
// no lookup serves.
std::optional<std::vector<NodeIndex>> where_lookup(const CypherExecutor& executor,
                                                   const MatchClause& match, const Predicate& where,
                                                   const std::string& variable,
                                                   const ResultRow& row);

class RowLookups {
  public:
    // At most one test per variable.
    RowLookups(const CypherExecutor& executor, std::vector<RowKeyTest> tests);

    // The candidates, in ascending index, of each tested variable of
    // `pattern` that `row` does not bind, for `row`; a variable whose
    // candidates the lookup cannot give is left out. `out` is emptied first.
    void narrow(const ResultRow& row, const Pattern& pattern,
                TextMap<std::vector<NodeIndex>>& out) const;

  private:
    const CypherExecutor& executor_;
    std::vector<RowKeyTest> tests_;
};

}  // namespace tw::cypher
