#include "python/convert/bulk_specs.h"

#include "datatypes/errors.h"
#include "python/args.h"

namespace tw::py {

PyRef bulk_spec_list(PyObject* arg, const char* name) {
    if (!PyList_Check(arg)) raise_argument_type_error(name, cannot_convert(arg, "list"));
    return items_snapshot(arg);
}

BulkSpec::BulkSpec(PyObject* items, Py_ssize_t position, const char* name, const char* kind)
    : place_(std::string(name) + "[" + std::to_string(position) + "]"), kind_(kind) {
    PyObject* dict = PyTuple_GET_ITEM(items, position);
    if (!PyDict_Check(dict)) throw type_error(place_ + ": " + cannot_convert(dict, "dict"));
    items_ = dict_items_snapshot(dict);
}

PyRef BulkSpec::value(const char* key) const {
    PyObject* value = value_under_text(items_, key);
    if (!value) throw key_error(std::string("Missing '") + key + "' in " + kind_ + " spec");
    return PyRef::borrow(value);
}

std::string BulkSpec::text(const char* key) const {
    PyRef found = value(key);
    if (!PyUnicode_Check(found.get())) {
        throw type_error(place(key) + ": " + cannot_convert(found.get(), "str"));
    }
    return str_of(found.get());
}

std::string BulkSpec::place(const char* key) const {
    return place_ + "['" + key + "']";
}

}  // namespace tw::py
