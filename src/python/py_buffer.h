// A buffer a Python object exports (an array's memory, read in place): held
// until the holder goes away, which gives it back to the exporter unless the
// interpreter is exiting (see interpreter_finalizing).
#pragma once

#include "python/py_ref.h"

namespace tw::py {

class PyBufferView {
  public:
    PyBufferView() noexcept = default;
    PyBufferView(const PyBufferView&) = delete;
    PyBufferView& operator=(const PyBufferView&) = delete;
    ~PyBufferView() {
        if (held_ && !interpreter_finalizing()) PyBuffer_Release(&view_);
    }

    // Asks `exporter` for its buffer with PyBUF_* `flags` (once per holder).
    // False, with the exporter's Python error set, when it refuses.
    bool get(PyObject* exporter, int flags) noexcept {
        held_ = PyObject_GetBuffer(exporter, &view_, flags) == 0;
        return held_;
    }

    const Py_buffer& view() const noexcept { return view_; }

  private:
    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace tw::py
