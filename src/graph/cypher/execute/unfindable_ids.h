// Ids under which no lookup finds a node again. A NaN equals nothing, not
// even itself, and MERGE takes a null id for no id at all and gives the node
// it creates a new one: a MERGE by either would add another node on every
// run, and a CREATE with a NaN id a node that no MATCH or MERGE by its id
// reaches. The clause is refused, for whichever row holds such an id, before
// it writes anything; an id known before the run (a literal or a parameter)
// refuses the whole query before it runs.
#pragma once

#include <vector>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/parse/query_tree.h"

namespace tw::cypher {

// Refuses one id as CREATE would give it: also as the node is made, for an
// id that reads a node the same CREATE made first, which the check of the
// rows before the clause cannot read yet.
void refuse_unfindable_create_id(const Value& id);

// MERGE of a node whose map gives `id` as null or NaN.
void refuse_unfindable_merge_ids(const CypherExecutor& executor, const MergeClause& clause,
                                 const ResultSet& rows);

// CREATE of a node whose map gives `id` as NaN. CREATE takes a null id for
// no id: the node gets a new one, as without an `id`, and is found by it.
void refuse_unfindable_create_ids(const CypherExecutor& executor,
                                  const std::vector<CreatePattern>& patterns,
                                  const ResultSet& rows);

// The same refusals for the ids of one branch of a UNION (`clauses`) that
// are known before it runs, as a literal or a parameter, whatever rows reach
// the clause.
void refuse_known_unfindable_ids(const std::vector<Clause>& clauses, const TextMap<Value>& params);

}  // namespace tw::cypher
