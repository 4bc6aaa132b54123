// Cypher parameters in and query results out.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/result_row.h"
#include "graph/query/graph_record.h"

namespace tw::py {

// The `params` dict (nullptr: none) as parameter values. A list or tuple of
// scalars becomes list text; a value with no value form raises TypeError
// naming its parameter; a key that is not a str raises TypeError.
TextMap<Value> cypher_params(PyObject* params);

// A list with one dict per row, column name to value; list text comes back
// as a Python list.
PyObject* query_result_to_py(const cypher::QueryResult& result);
// The result of a mutating query: {"rows": [...], "stats": {...}}, without
// "rows" when there are none.
PyObject* mutating_result_to_py(const cypher::QueryResult& result, const MutationStats& stats);
// The same rows as a pandas DataFrame (empty with the columns when no rows).
PyObject* query_result_to_dataframe(const cypher::QueryResult& result);

// The six counters as a dict, or None.
PyObject* mutation_stats_to_py(const std::optional<MutationStats>& stats);

}  // namespace tw::py
