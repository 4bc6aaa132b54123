// Reading each item of a tuple, such as the snapshot of a sequence argument
// taken before its items are converted (a conversion may run Python code that
// changes the sequence).
#pragma once

#include <type_traits>
#include <vector>

#include "python/py_ref.h"

namespace tw::py {

// `convert` of each item of `tuple`, in order.
template <class Convert>
auto convert_tuple_items(PyObject* tuple, Convert&& convert) {
    std::vector<std::decay_t<decltype(convert(tuple))>> out;
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple);
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) out.push_back(convert(PyTuple_GET_ITEM(tuple, i)));
    return out;
}

}  // namespace tw::py
