/*
 * Defines the module-level load function. It binds one argument, path, reads the saved graph
 * through load_graph, and wraps it as a new KnowledgeGraph. Errors thrown inside are turned into
 * Python exceptions by the guarded frame.
 */
#include "python/module_functions.h"

#include "graph/io/persistence.h"
#include "python/args.h"
#include "python/frame.h"
#include "python/graph_object.h"

namespace tw::py {
namespace {

PyObject* load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        // Parsed once, on the first call, and reused afterwards.
        static const ParamTable table = ParamTable::parse("load()", "(path)");
        PyObject* bound[1];
        // PyVectorcall_NARGS strips the flag bit from nargs before binding.
        bind_arguments(table, args, PyVectorcall_NARGS(nargs), kwnames, bound);
        const std::string path = arg_str(bound[0], "path");
        return wrap_in_python_object(load_graph(path));
    });
}

}  // namespace

// The fastcall signature is cast through a plain function pointer to fit the PyCFunction slot; the
// flags tell CPython the real signature.
PyMethodDef load_method_def = {
    "load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load)),
    METH_FASTCALL | METH_KEYWORDS,
    "load(path)\n--\n\nRead a graph saved with KnowledgeGraph.save().\n\n"
    "path: the save file (str), gzip-compressed or raw.\n"
    "Returns a new KnowledgeGraph with the saved nodes, connections, schema\n"
    "and indexes, an empty selection and an empty report history."};

}  // namespace tw::py
