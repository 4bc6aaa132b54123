// Module initialisation: __version__, load and KnowledgeGraph, in that order,
// each also listed in __all__.
#include "python/frame.h"
#include "python/graph_object.h"
#include "python/module_functions.h"
#include "python/module_state.h"
#include "python/test_hooks.h"

namespace tw::py {
namespace {

// Exposed as tamblewick.__version__.
constexpr const char* kVersion = TW_VERSION;  // set by the build from CMakeLists.txt

// Becomes the module's __doc__.
constexpr const char* kModuleDoc =
    "An in-memory property-graph engine: a fluent query chain and a Cypher dialect.\n"
    "\n"
    "KnowledgeGraph is the graph and a selection of its nodes; load(path) reads a\n"
    "graph written by KnowledgeGraph.save(); __version__ is the library version.\n"
    "\n"
    "    import pandas as pd\n"
    "    from tamblewick import KnowledgeGraph\n"
    "\n"
    "    g = KnowledgeGraph()\n"
    "    g.add_nodes(pd.DataFrame({'id': [1, 2], 'name': ['Ada', 'Bo']}), 'Person', 'id', "
    "'name')\n"
    "    g.cypher('MATCH (p:Person) RETURN p.name ORDER BY p.name')\n"
    "\n"
    "The Cypher dialect and the export formats are described in docs/cypher.md and\n"
    "docs/export.md of the source distribution.";

// m_size -1 declares that the module keeps its state in globals. The sub-interpreter check in
// init_module matches this.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "tamblewick",
                          kModuleDoc,
                          -1,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

// Set by the first successful initialisation; the_module keeps one extra reference to the module
// for the rest of the process.
PyObject* the_module = nullptr;
PyInterpreterState* the_interpreter = nullptr;

// Takes over `value` as a new reference. If it is null, the call that made it has already set the
// error, so this returns -1. The first call creates __all__. PyModule_AddObjectRef does not steal,
// so the module keeps its own reference and `owned` drops this one.
int add_public(PyObject* module, const char* name, PyObject* value) {
    PyRef owned(value);
    if (!owned) return -1;
    PyObject* all = PyDict_GetItemString(PyModule_GetDict(module), "__all__");
    if (!all) {
        PyRef list(PyList_New(0));
        if (!list || PyModule_AddObjectRef(module, "__all__", list.get()) < 0) return -1;
        all = list.get();
    }
    PyRef text(PyUnicode_FromString(name));
    if (!text || PyList_Append(all, text.get()) < 0) return -1;
    return PyModule_AddObjectRef(module, name, owned.get());
}

// State comes first, so the date type, interned keys and InternalFailure exist before anything can
// use them. The public names are then added in the order they appear in __all__. On failure the
// PyRef drops the partly built module.
PyObject* create_module() {
    if (init_module_state() < 0) return nullptr;
    PyRef module(PyModule_Create(&module_def));
    if (!module) return nullptr;
    if (add_public(module.get(), "__version__", PyUnicode_FromString(kVersion)) < 0) return nullptr;
    if (add_public(module.get(), "load",
                   PyCMethod_New(&load_method_def, nullptr, nullptr, nullptr)) < 0) {
        return nullptr;
    }
    if (ready_graph_type() < 0) return nullptr;
    // add_public takes over one reference and drops it at exit, so the type gets one more here;
    // the module's own reference comes from PyModule_AddObjectRef.
    Py_INCREF(graph_type());
    if (add_public(module.get(), "KnowledgeGraph", reinterpret_cast<PyObject*>(graph_type())) < 0) {
        return nullptr;
    }
    // Adds nothing in builds without TW_TEST_HOOKS.
    if (add_test_hooks(module.get()) < 0) return nullptr;
    return module.release();
}

}  // namespace

// A repeated import in the same interpreter returns the cached module with a new reference. An
// import from any other interpreter raises ImportError, because the state is process-wide.
PyObject* init_module() {
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    if (the_module) {
        if (interpreter != the_interpreter) {
            PyErr_SetString(PyExc_ImportError,
                            "tamblewick does not support sub-interpreters: it is already "
                            "initialised in another interpreter of this process");
            return nullptr;
        }
        return Py_NewRef(the_module);
    }
    PyObject* module = create_module();
    if (!module) return nullptr;
    the_module = Py_NewRef(module);
    the_interpreter = interpreter;
    return module;
}

}  // namespace tw::py

// The entry point CPython looks up when importing tamblewick.
PyMODINIT_FUNC PyInit_tamblewick(void) {
    return tw::py::init_module();
}
