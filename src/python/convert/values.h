// Conversions between `Value`s and Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "datatypes/value.h"

namespace tw::py {

// A new reference; nullptr with the interpreter's error set on failure.
PyObject* value_to_py(const Value& v);

// Never fails and leaves no Python error set: whatever it cannot use
// (dates, lists, dicts, an int beyond a double) becomes Null.
Value py_to_value(PyObject* obj);

}  // namespace tw::py
