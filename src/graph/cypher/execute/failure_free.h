// Which expressions and conditions give a value on every row without
// failing. Rows that a LIMIT cuts may be left unmade only when nothing
// before the cut could have failed on them: an error that the clause by
// clause run meets on any row must still be raised.
#pragma once

#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

class CypherExecutor;

// Whether `expression` gives a value on every row without failing: reads,
// literals, parameters that were given, arithmetic and CASE of those, and
// any part that reads nothing of the row and gave a value once (it gives
// the same outcome on every row). Other calls, lists and indexing may fail
// on some value, so they are not taken.
bool cannot_fail(const CypherExecutor& executor, const Expression& expression);

// The same for a condition: comparisons (a regular expression that does not
// compile matches nothing), connectives, null, IN and text tests of such
// expressions. EXISTS is not taken.
bool cannot_fail(const CypherExecutor& executor, const Predicate& predicate);

}  // namespace tw::cypher
