#include "python/args.h"
#include "datatypes/cancellation.h"
#include "python/convert/dict_builder.h"
#include "python/convert/values.h"
#include "python/tuple_items.h"

namespace tw::py {

void raise_argument_type_error(const char* name, const std::string& message) {
    raise(PyExc_TypeError, std::string("argument '") + name + "': " + message);
}

std::string cannot_convert(PyObject* obj, const char* target) {
    return std::string("'") + Py_TYPE(obj)->tp_name + "' object cannot be converted to '" + target +
           "'";
}

std::string str_of(PyObject* str) {
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(str, &length);
    if (!utf8) throw PyErrorAlreadySet{};
    return std::string(utf8, static_cast<size_t>(length));
}

namespace {

// The items held, as a tuple. Making the tuple can start a collection whose
// finalizers run Python code; the items are held already, and the tuple is
// out of that code's sight until it is full.
PyObject* tuple_of(std::vector<PyRef>& held) {
    return filled_tuple(held.size(), [&](size_t i) { return held[i].release(); }).release();
}

// A tuple of the list's items. The interpreter's own copy reads the list's
// item array and then makes the tuple; a collection that making it starts
// may run a finalizer that empties the list and frees that array. Here the
// collector is held off while the tuple is made, so no Python code runs
// between reading the list and copying the last of its items.
PyObject* tuple_of_list(PyObject* list) {
    const Py_ssize_t n = PyList_GET_SIZE(list);
    PyObject* tuple = nullptr;
    {
        const GcPause no_finalizers;
        tuple = PyTuple_New(n);
    }
    if (!tuple) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyTuple_SET_ITEM(tuple, i, Py_NewRef(PyList_GET_ITEM(list, i)));
    }
    return tuple;
}

// New reference to the tuple of items_snapshot, or null with the Python error
// set. A tuple is its own snapshot. Anything but a list is walked item by
// item into references that grow as they come: the interpreter's own
// conversion would size the tuple from the object's __len__, which may ask
// for any amount of memory whatever the items are, and would fill the tuple
// in sight of the code the iterator runs.
PyObject* new_items_tuple(PyObject* sequence) {
    if (PyTuple_CheckExact(sequence)) return Py_NewRef(sequence);
    if (PyList_CheckExact(sequence)) return tuple_of_list(sequence);
    PyRef iterator(PyObject_GetIter(sequence));
    if (!iterator) return nullptr;
    std::vector<PyRef> held;
    // An iterator written in C (a range, a map of a builtin) runs no code
    // that looks for Ctrl-C, and may yield millions of items.
    while (PyRef item{PyIter_Next(iterator.get())}) {
        held.push_back(std::move(item));
        poll_cancellation();
    }
    return PyErr_Occurred() ? nullptr : tuple_of(held);
}

}  // namespace

PyRef items_snapshot(PyObject* sequence) {
    return own(new_items_tuple(sequence));
}

namespace {

// Runs a C-API conversion; a TypeError it raises gets the argument prefix.
[[noreturn]] void rethrow_with_argument_prefix(const char* name) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyRef message(value ? PyObject_Str(value) : nullptr);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        std::string text = message ? str_of(message.get()) : std::string("conversion failed");
        raise_argument_type_error(name, text);
    }
    throw PyErrorAlreadySet{};
}

}  // namespace

std::string arg_str(PyObject* arg, const char* name) {
    if (!PyUnicode_Check(arg)) raise_argument_type_error(name, cannot_convert(arg, "str"));
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(arg, &length);
    if (!utf8) rethrow_with_argument_prefix(name);
    return std::string(utf8, static_cast<size_t>(length));
}

std::optional<std::string> arg_opt_str(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    return arg_str(arg, name);
}

bool arg_bool(PyObject* arg, const char* name) {
    if (const auto truth = boolean_of(arg)) return *truth;
    raise_argument_type_error(name, cannot_convert(arg, "bool"));
}

std::optional<bool> arg_opt_bool(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    return arg_bool(arg, name);
}

bool arg_flag(PyObject* arg, const char* name, bool fallback) {
    if (!arg) return fallback;
    return arg_bool(arg, name);
}

uint64_t arg_count(PyObject* arg, const char* name) {
    PyRef index(PyNumber_Index(arg));
    if (!index) rethrow_with_argument_prefix(name);
    unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        rethrow_with_argument_prefix(name);
    }
    return value;
}

std::optional<uint64_t> arg_opt_count(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    return arg_count(arg, name);
}

double arg_float(PyObject* arg, const char* name) {
    double value = PyFloat_AsDouble(arg);
    if (value == -1.0 && PyErr_Occurred()) rethrow_with_argument_prefix(name);
    return value;
}

std::optional<double> arg_opt_float(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    return arg_float(arg, name);
}

namespace {

// The items of a list-like argument as a snapshot tuple; a bare str is
// refused, never split into its characters.
PyRef sequence_items(PyObject* arg, const char* name, const char* what) {
    if (PyUnicode_Check(arg)) {
        raise_argument_type_error(name, std::string("a str is not accepted as a list of ") + what);
    }
    PyRef items(new_items_tuple(arg));
    if (!items) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PyErrorAlreadySet{};
        PyErr_Clear();
        raise_argument_type_error(name, cannot_convert(arg, "list"));
    }
    return items;
}

}  // namespace

std::vector<std::string> arg_str_list(PyObject* arg, const char* name) {
    PyRef items = sequence_items(arg, name, "texts");
    return convert_tuple_items(items.get(), [&](PyObject* item) {
        if (!PyUnicode_Check(item)) raise_argument_type_error(name, cannot_convert(item, "str"));
        return str_of(item);
    });
}

std::optional<std::vector<uint64_t>> arg_opt_count_list(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    PyRef items = sequence_items(arg, name, "indices");
    return convert_tuple_items(items.get(), [&](PyObject* item) { return arg_count(item, name); });
}

std::vector<std::pair<PyRef, PyRef>> arg_pairs(PyObject* arg, const char* name) {
    PyRef sequence = sequence_items(arg, name, "pairs");
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence.get());
    PyObject** items = PySequence_Fast_ITEMS(sequence.get());
    std::vector<std::pair<PyRef, PyRef>> pairs;
    pairs.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        poll_cancellation();
        PyObject* item = items[i];
        if (!PyTuple_Check(item)) raise_argument_type_error(name, cannot_convert(item, "tuple"));
        if (PyTuple_GET_SIZE(item) != 2) {
            raise_argument_type_error(
                name, "expected a tuple of 2 items, got " + std::to_string(PyTuple_GET_SIZE(item)));
        }
        pairs.emplace_back(PyRef::borrow(PyTuple_GET_ITEM(item, 0)),
                           PyRef::borrow(PyTuple_GET_ITEM(item, 1)));
    }
    return pairs;
}

PyObject* arg_opt_dict(PyObject* arg, const char* name) {
    if (!given(arg)) return nullptr;
    if (!PyDict_Check(arg)) raise_argument_type_error(name, cannot_convert(arg, "dict"));
    return arg;
}

std::optional<std::vector<std::string>> arg_opt_str_list(PyObject* arg, const char* name) {
    if (!given(arg)) return std::nullopt;
    return arg_str_list(arg, name);
}

}  // namespace tw::py
