// Rewrites of a parsed query before it is explained or run: WHERE equalities
// move into the node patterns of the MATCH before them. (The fusion of an
// OPTIONAL MATCH with a counting WITH depends on what the rows hold under
// each name, and is decided with that reading: optional_count_fusion.h.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/cypher/parse/query_tree.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

// var.prop = value, taken out of a WHERE for the node pattern of var.
struct PushdownCondition {
    std::string variable;
    std::string property;
    Value value;
};

// Rewrites the top-level clause list in place (a UNION's right-hand query
// and the WHERE of a WITH are left alone). Never fails. The store is part
// of the contract for rewrites that depend on the data; none does yet.
void optimize_query(CypherQuery& query, const DirGraph& store, const TextMap<Value>& params);

// Takes out of `predicate` the conjuncts of its AND-chain that the pattern
// matcher can test with exactly the outcome the WHERE would have, appending
// them to `taken` left to right, and returns what remains (none when
// everything was taken).
//
// The matcher compares property values strictly by variant and reads some
// names as the node's own fields, while WHERE compares numbers across
// Int64 and Float64, holds a missing property equal to null and reads id,
// name, title, type, label and node_type as the node's fields. So only a
// text or boolean literal or parameter compared with an ordinary property
// of a node variable of `match` moves, and only when the node pattern does
// not test that property already.
std::optional<Predicate> split_pushdown_predicate(Predicate predicate, const MatchClause& match,
                                                  const TextMap<Value>& params,
                                                  std::vector<PushdownCondition>& taken);

}  // namespace tw::cypher
