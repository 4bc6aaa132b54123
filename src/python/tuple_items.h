// Reading each item of a tuple, such as the snapshot of a sequence argument
// taken before its items are converted (a conversion may run Python code that
// changes the sequence).
#pragma once

#include <type_traits>
#include <vector>

#include "datatypes/cancellation.h"
#include "python/py_ref.h"

namespace tw::py {

// `convert` of each item of `tuple`, in order. A tuple of millions takes
// seconds, so the items count as work that Ctrl-C can stop.
template <class Convert>
auto convert_tuple_items(PyObject* tuple, Convert&& convert) {
    std::vector<std::decay_t<decltype(convert(tuple))>> out;
    const auto n = static_cast<size_t>(PyTuple_GET_SIZE(tuple));
    out.reserve(n);
    for_each_index_counted(n, [&](uint64_t i) {
        out.push_back(convert(PyTuple_GET_ITEM(tuple, static_cast<Py_ssize_t>(i))));
        return true;
    });
    return out;
}

}  // namespace tw::py
