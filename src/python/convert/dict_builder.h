// Small helpers for building result dicts and lists with owned references.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "python/py_ref.h"

namespace tw::py {

inline PyObject* py_str(std::string_view text) {
    return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}
inline PyObject* py_u64(uint64_t v) {
    return check(PyLong_FromUnsignedLongLong(v));
}
inline PyObject* py_i64(int64_t v) {
    return check(PyLong_FromLongLong(v));
}
inline PyObject* py_float(double v) {
    return check(PyFloat_FromDouble(v));
}
inline PyObject* py_bool(bool v) {
    return PyBool_FromLong(v);
}

// Sets key to a new reference, which the dict takes over.
inline void dict_set(PyObject* dict, const char* key, PyObject* new_value) {
    PyRef value(new_value);
    check_status(PyDict_SetItemString(dict, key, value.get()));
}
inline void dict_set(PyObject* dict, PyObject* key, PyObject* new_value) {
    PyRef value(new_value);
    check_status(PyDict_SetItem(dict, key, value.get()));
}

// Holds off the cyclic garbage collector while a large result of plain
// dicts, lists and scalars is built: they cannot form cycles, and a
// collection every few hundred new containers would walk all the ones made
// so far again and again.
class GcPause {
  public:
    GcPause() noexcept : was_enabled_(PyGC_Disable() == 1) {}
    ~GcPause() {
        if (was_enabled_ && !interpreter_finalizing()) PyGC_Enable();
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

  private:
    bool was_enabled_;
};

inline PyRef new_dict() {
    return own(PyDict_New());
}
// Room for `entries` keys from the start, so filling it never resizes.
inline PyRef presized_dict(size_t entries) {
    return own(_PyDict_NewPresized(static_cast<Py_ssize_t>(entries)));
}
inline PyRef new_list(Py_ssize_t n) {
    return own(PyList_New(n));
}

// Keeps a pre-sized list or tuple out of the collector's sight while it is
// filled. Making an item can run Python code: a new container can start a
// collection, whose finalizers run, and a Ctrl-C check runs signal handlers.
// Either could reach the container through `gc.get_objects()` and read its
// empty slots. The container is tracked again when the guard ends, also when
// a stop releases it part-filled, whose empty slots deallocation passes over.
// Every pre-sized result is filled through the builders below, which hold it.
class HiddenWhileFilled {
  public:
    explicit HiddenWhileFilled(PyObject* container) : container_(container) {
        PyObject_GC_UnTrack(container_);
    }
    ~HiddenWhileFilled() { PyObject_GC_Track(container_); }
    HiddenWhileFilled(const HiddenWhileFilled&) = delete;
    HiddenWhileFilled& operator=(const HiddenWhileFilled&) = delete;

  private:
    PyObject* container_;
};

// A list of `n` items, item i being the new reference `make(i)`, for a result
// short enough to need no Ctrl-C check of its own.
template <class Make>
PyRef filled_list(size_t n, Make&& make) {
    PyRef list = new_list(static_cast<Py_ssize_t>(n));
    const HiddenWhileFilled hidden(list.get());
    for (size_t i = 0; i < n; ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), make(i));
    }
    return list;
}

// The texts as a list of str.
inline PyRef str_list(const std::vector<std::string>& texts) {
    return filled_list(texts.size(), [&](size_t i) { return py_str(texts[i]); });
}

// A tuple of `n` items, item i being the new reference `make(i)`.
template <class Make>
PyRef filled_tuple(size_t n, Make&& make) {
    PyRef tuple = own(PyTuple_New(static_cast<Py_ssize_t>(n)));
    // The interpreter's one empty tuple, which the collector never tracks:
    // the guard would start tracking it.
    if (n == 0) return tuple;
    const HiddenWhileFilled hidden(tuple.get());
    for (size_t i = 0; i < n; ++i) {
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), make(i));
    }
    return tuple;
}

// A list of `n` items, item i being the new reference `make(i)`. The items
// count as work that Ctrl-C can stop, a chunk at a time: a read-out of
// millions of entries takes seconds.
template <class Make>
PyRef counted_list(size_t n, Make&& make) {
    PyRef list = new_list(static_cast<Py_ssize_t>(n));
    const HiddenWhileFilled hidden(list.get());
    for_each_index_counted(n, [&](uint64_t i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), make(static_cast<size_t>(i)));
        return true;
    });
    return list;
}

// A list of at most `n` items that `fill(put)` hands over in order, for items
// walked rather than indexed: `put(item)` takes the new reference `item` and
// answers whether there is room for another; `fill` stops at the first false
// (and counts its own work for Ctrl-C where it is long). A fill that hands
// fewer items gives a shorter list, never one with empty slots.
template <class Fill>
PyRef list_filled_in_order(size_t n, Fill&& fill) {
    PyRef list = new_list(static_cast<Py_ssize_t>(n));
    if (n == 0) return list;
    Py_ssize_t next = 0;
    {
        const HiddenWhileFilled hidden(list.get());
        fill([&](PyObject* item) {
            PyList_SET_ITEM(list.get(), next++, item);
            return static_cast<size_t>(next) < n;
        });
    }
    Py_SET_SIZE(list.get(), next);
    return list;
}

}  // namespace tw::py
