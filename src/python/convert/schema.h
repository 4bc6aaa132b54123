// The user schema between its Python dictionary form and SchemaDefinition.
//
// {"nodes": {type: {"required": [...], "optional": [...], "types": {...}}},
//  "connections": {type: {"source": ..., "target": ..., "cardinality": ...,
//                         "required_properties": [...], "property_types": {...}}}}
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "graph/store/schema_definition.h"

namespace tw::py {

// Reads the whole dictionary before returning, so a faulty one yields no
// definition at all. Unknown keys are ignored, and so are "nodes" and
// "connections" values that are not dictionaries. Raises TypeError or
// KeyError (tw::Error or PyErrorAlreadySet).
SchemaDefinition schema_from_py(PyObject* schema);

// The dictionary form; optional connection keys only when they hold
// something.
PyObject* schema_to_py(const SchemaDefinition& schema);

}  // namespace tw::py
