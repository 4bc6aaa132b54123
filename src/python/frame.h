// The frame every Python-facing call runs in: argument binding by a
// per-method parameter table, the borrow of the receiver, and the translation
// of C++ failures into Python exceptions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/forced_unwind.h"
#include "python/py_ref.h"

namespace tw::py {

struct Param {
    std::string name;
    bool required = true;
    bool keyword_only = false;
};

// Parameters parsed once from a text signature such as
// "(conditions, sort=None, max_nodes=None)" or "(query, *, to_df=False)".
struct ParamTable {
    std::string qualified_name;  // "KnowledgeGraph.filter()"
    std::vector<Param> params;
    size_t positional_count = 0;
    size_t required_positional = 0;

    static ParamTable parse(std::string qualified_name, std::string_view signature);
};

// Binds fast-call arguments to `table`'s parameters. `bound` receives one
// borrowed reference per parameter, nullptr where the argument is absent.
// Raises TypeError with the interpreter's texts and throws PyErrorAlreadySet.
void bind_arguments(const ParamTable& table, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** bound);

// Runs `body` and converts any C++ failure escaping it into a Python
// exception; returns the body's result or nullptr. Long engine work in the
// body stops at a pending signal (Ctrl-C): the exception its handler raised
// is the call's. Not noexcept: a thread the interpreter ends at exit while it
// waits in the body (for the lock, or for a borrow) unwinds through here.
template <class Body>
PyObject* guarded(Body&& body);

// Sets the Python exception for the C++ exception being handled (never a
// forced unwind).
void translate_current_exception();

// The engine's cancellation check: runs the interpreter's pending signal
// handlers and asks to stop when one raised.
bool signal_raised(void* unused);

template <class Body>
PyObject* guarded(Body&& body) {
    try {
        const CancellationScope stop_on_signal(&signal_raised, nullptr);
        return body();
    } catch (...) {
        rethrow_forced_unwind();
        translate_current_exception();
        return nullptr;
    }
}

}  // namespace tw::py
