// What the module makes once at import and every call reads afterwards: the
// date type of the datetime C API, the interned key texts of results and the
// exception type of internal failures. Nothing here changes after import.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tw::py {

// Key texts shared by every result dict and DataFrame that uses them, so a
// million node dicts hold one str object per key.
struct ResultKeys {
    PyObject* id = nullptr;
    PyObject* title = nullptr;
    PyObject* type = nullptr;
    PyObject* nodes = nullptr;
    PyObject* children = nullptr;
    PyObject* node_id = nullptr;
    PyObject* incoming = nullptr;
    PyObject* outgoing = nullptr;
    PyObject* connection_properties = nullptr;
    PyObject* node_properties = nullptr;
    PyObject* connections = nullptr;
    PyObject* parent_id = nullptr;
    PyObject* parent_type = nullptr;
    PyObject* parent_idx = nullptr;
    PyObject* parent_title = nullptr;
    PyObject* unknown = nullptr;
    PyObject* columns = nullptr;
    PyObject* score = nullptr;
};

struct ModuleState {
    // datetime.date; datetime.datetime and pandas.Timestamp derive from it.
    PyTypeObject* date_type = nullptr;
    // tamblewick.InternalFailure, derived from BaseException so that
    // `except Exception` does not swallow it.
    PyObject* internal_failure = nullptr;
    ResultKeys keys;
};

// Fills the state; called once, by the module's initialisation. Returns -1
// with the Python error set when a part cannot be made.
int init_module_state();

// Valid from a successful init_module_state() on.
const ModuleState& module_state() noexcept;

}  // namespace tw::py
