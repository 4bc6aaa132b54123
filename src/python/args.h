// Conversions of bound arguments to engine types. A conversion that fails
// with TypeError raises "argument '{name}': {message}"; other failures (the
// interpreter's OverflowError for a negative count) are raised unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/py_ref.h"

namespace tw::py {

// True when the argument was given and is not None.
inline bool given(PyObject* arg) noexcept {
    return arg && arg != Py_None;
}

[[noreturn]] void raise_argument_type_error(const char* name, const std::string& message);
// "'int' object cannot be converted to 'str'"
std::string cannot_convert(PyObject* obj, const char* target);

std::string arg_str(PyObject* arg, const char* name);
std::optional<std::string> arg_opt_str(PyObject* arg, const char* name);

// Accepts a Python bool or a numpy boolean only.
bool arg_bool(PyObject* arg, const char* name);
std::optional<bool> arg_opt_bool(PyObject* arg, const char* name);
// A bool flag whose absence means `fallback` but which refuses None.
bool arg_flag(PyObject* arg, const char* name, bool fallback);

// A non-negative integer (through __index__); negatives raise OverflowError.
uint64_t arg_count(PyObject* arg, const char* name);
std::optional<uint64_t> arg_opt_count(PyObject* arg, const char* name);

double arg_float(PyObject* arg, const char* name);
std::optional<double> arg_opt_float(PyObject* arg, const char* name);

// A list (or other non-str sequence) of str; a bare str is refused.
std::vector<std::string> arg_str_list(PyObject* arg, const char* name);
std::optional<std::vector<std::string>> arg_opt_str_list(PyObject* arg, const char* name);

// A list of non-negative integers (node indices); a bare str is refused.
std::optional<std::vector<uint64_t>> arg_opt_count_list(PyObject* arg, const char* name);

// A sequence (a bare str refused) of tuples of two items each.
std::vector<std::pair<PyRef, PyRef>> arg_pairs(PyObject* arg, const char* name);

// A dict argument (borrowed), or nullptr when absent or None.
PyObject* arg_opt_dict(PyObject* arg, const char* name);

// UTF-8 text of a str object (no argument context).
std::string str_of(PyObject* str);

// A tuple of the items of a list, tuple or other iterable, each held by a
// strong reference. Walk this, never the caller's list: converting an item
// may run Python code (__index__, __str__, __float__, __eq__, ...) that
// empties or refills the list and frees the items still to be read. Its size
// is the number of items there are, never what the object's __len__ claims.
PyRef items_snapshot(PyObject* sequence);

}  // namespace tw::py
