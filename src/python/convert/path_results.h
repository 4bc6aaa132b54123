// Python conversions of the path methods and of the component and degree
// read-outs. Every function returns a new reference or throws
// PyErrorAlreadySet; a partial result is released on the way out.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>
#include <vector>

#include "graph/algorithms/components.h"
#include "graph/algorithms/degrees.h"
#include "graph/algorithms/path_ends.h"
#include "graph/algorithms/path_search.h"
#include "python/convert/node_objects.h"

namespace tw::py {

// py_to_value of the object, a date (datetime, pandas Timestamp, numpy
// datetime64) as its calendar date; only None (and NaT or NA, which convert
// as None does) looks for a Null id, an object with no value form finds
// nothing.
LookupId py_to_lookup_id(PyObject* obj);

// {"path": [{"type", "title", "id"}, ...], "connections": [...], "length": hops}
PyObject* path_to_py(const PathDescription& path);
// A path dict per path, in order.
PyObject* path_list_to_py(const DirGraph& graph, const PathList& paths);
// A list of the ids of the path's live nodes, in order.
PyObject* path_ids_to_py(const DirGraph& graph, std::span<const NodeIndex> path);
PyObject* path_indices_to_py(std::span<const NodeIndex> path);
// An int per entry, None where there is none.
PyObject* lengths_to_py(std::span<const std::optional<uint32_t>> lengths);

// A list per component: title texts (empty for a title that is no str), or
// {"type", "title", "id"} dicts with the same titles.
PyObject* components_to_py(const DirGraph& graph, const ComponentList& components,
                           bool titles_only);

// Title text (title_text) to degree; a later entry with the same title
// replaces the value and keeps the key's place. `objects`: the graph
// object's cache of the str titles shown.
PyObject* degrees_to_py(const DirGraph& graph, NodeObjects& objects,
                        std::span<const DegreeEntry> degrees);

}  // namespace tw::py
