// Condition dictionaries and sort orders from Python, as the
// engine's ConditionMap and SortSpec. Parsing never looks at a graph.
//
// Failures set the Python exception and throw PyErrorAlreadySet.
#pragma once

#include <optional>

#include "graph/query/filter_types.h"
#include "python/py_ref.h"

namespace tw::py {

// `conditions` is a dict (the caller checked). Each key names a property (or
// "title", "id", "type"); its value is either compared for equality or is a
// dict of operators, all of which must hold.
ConditionMap parse_condition_dict(PyObject* conditions);

// A str, a (str, bool) tuple or a list of str, (str, bool) and [str, bool]
// items; with `ascending` given, only a str.
SortSpec parse_sort_spec(PyObject* sort, std::optional<bool> ascending);

}  // namespace tw::py
