// Saving the graph to a file; the module function load() reads it back
// (module_functions.cpp).
#include "graph/io/persistence.h"
#include "python/args.h"
#include "python/methods.h"

namespace tw::py {

PyObject* m_save(GraphObject* self, PyObject* const* args) {
    const std::string path = arg_str(args[0], "path");
    save_graph(*self->record.inner, path);
    Py_RETURN_NONE;
}

namespace {

const MethodRow kRows[] = {
    {"save", "(path)", Borrow::Shared, m_save,
     "Write the whole graph to a gzip-compressed save file.\n\n"
     "path: the file to write (str); it is replaced only once the new file is complete.\n"
     "Saves every node and connection, the schema, the index definitions and the type\n"
     "metadata; tamblewick.load(path) reads it back. Returns None."},
};

}  // namespace

const MethodFamily kPersistenceMethods{kRows};

}  // namespace tw::py
