#include "python/module_functions.h"

#include "python/args.h"
#include "python/frame.h"

namespace tw::py {
namespace {

PyObject* load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static const ParamTable table = ParamTable::parse("load()", "(path)");
        PyObject* bound[1];
        bind_arguments(table, args, PyVectorcall_NARGS(nargs), kwnames, bound);
        const std::string path = arg_str(bound[0], "path");
        raise(PyExc_NotImplementedError,
              "loading saved graphs is not available in this build yet: '" + path + "'");
    });
}

}  // namespace

PyMethodDef load_method_def = {"load",
                               reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load)),
                               METH_FASTCALL | METH_KEYWORDS,
                               "load(path)\n--\n\nRead a graph saved with KnowledgeGraph.save()."};

}  // namespace tw::py
