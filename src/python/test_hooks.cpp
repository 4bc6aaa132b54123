// Hooks that only builds with the C++ tests enabled carry, so the Python
// tests can reach paths that no public method takes on purpose.
#include "python/test_hooks.h"

#ifdef TW_TEST_HOOKS

#include "datatypes/errors.h"
#include "python/args.h"
#include "python/frame.h"
#include "python/graph_object.h"

namespace tw::py {
namespace {

// Fails inside the method frame, holding an exclusive borrow of `graph`, as
// an unmet internal expectation would.
PyObject* raise_internal_failure(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static const ParamTable table =
            ParamTable::parse("_raise_internal_failure()", "(graph, message)");
        PyObject* bound[2];
        bind_arguments(table, args, PyVectorcall_NARGS(nargs), kwnames, bound);
        GraphObject* graph = as_graph(bound[0]);
        BorrowGuard guard(graph, Borrow::Exclusive);
        throw InternalFailure(arg_str(bound[1], "message"));
    });
}

PyMethodDef hook_defs[] = {
    {"_raise_internal_failure",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&raise_internal_failure)),
     METH_FASTCALL | METH_KEYWORDS, "_raise_internal_failure(graph, message)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int add_test_hooks(PyObject* module) {
    return PyModule_AddFunctions(module, hook_defs);
}

}  // namespace tw::py

#else

namespace tw::py {
int add_test_hooks(PyObject*) {
    return 0;
}
}  // namespace tw::py

#endif
