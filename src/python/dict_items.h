// Reading the items of a dict argument. Converting a key or a value may run
// Python code (__index__, __str__, __float__, the finalizers of a collection
// that any new container starts) which may change the dict or free what it
// held. The interpreter's own list of items cannot stand in as a copy: it is
// made at its full size and then filled with a new pair per item, and each
// new pair can start a collection whose finalizers find the list through
// `gc.get_objects()` with its slots still empty.
#pragma once

#include <vector>

#include "python/py_ref.h"

namespace tw::py {

struct DictItem {
    PyRef key;
    PyRef value;
};

using DictItems = std::vector<DictItem>;

// The items of `dict` (a dict, or a subclass read as the dict it is) in
// order, each key and value held by a strong reference. They are taken in
// one walk that makes no Python object, so no Python code runs before all
// are held; what the conversions after it do to the dict leaves them as
// they were read.
inline DictItems dict_items_snapshot(PyObject* dict) {
    DictItems items;
    items.reserve(static_cast<size_t>(PyDict_GET_SIZE(dict)));
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) {
        items.push_back({PyRef::borrow(key), PyRef::borrow(value)});
    }
    return items;
}

// The value (borrowed from `items`) under the str key whose text is `key`, or
// null. Keys are told by their text, so no key's own __eq__ or __hash__ runs
// and the dict the snapshot came from is not looked at again.
inline PyObject* value_under_text(const DictItems& items, const char* key) {
    for (const DictItem& item : items) {
        PyObject* name = item.key.get();
        if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, key) == 0) {
            return item.value.get();
        }
    }
    return nullptr;
}

}  // namespace tw::py
