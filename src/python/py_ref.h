// Owned reference to a Python object: released when the handle goes away,
// unless the interpreter is exiting.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

namespace tw::py {

// Whether the interpreter is finalizing. From then on only the thread that
// finalizes it runs Python; any other thread that reaches for the
// interpreter lock is ended there by a forced unwind, and the cleanups of
// that unwind run without the lock, while the finalizing thread frees the
// objects. A holder of a reference, a buffer or a collector pause gives it
// up only while this is false and otherwise leaves it: the process is
// ending, and nothing it leaves outlives it. The test reads the very state
// the lock's check reads, so a thread it ended always sees it set.
inline bool interpreter_finalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

class PyRef {
  public:
    PyRef() noexcept = default;
    // Takes over a new reference (may be null).
    explicit PyRef(PyObject* owned) noexcept : obj_(owned) {}
    static PyRef borrow(PyObject* borrowed) noexcept {
        Py_XINCREF(borrowed);
        return PyRef(borrowed);
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) {
            drop(obj_);
            obj_ = std::exchange(other.obj_, nullptr);
        }
        return *this;
    }
    ~PyRef() { drop(obj_); }

    PyObject* get() const noexcept { return obj_; }
    explicit operator bool() const noexcept { return obj_ != nullptr; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }

  private:
    static void drop(PyObject* obj) noexcept {
        if (obj && !interpreter_finalizing()) Py_DECREF(obj);
    }

    PyObject* obj_ = nullptr;
};

// Thrown when a Python error is already set; the method frame returns NULL.
struct PyErrorAlreadySet {};

// Throws PyErrorAlreadySet when `obj` is null (a failed C-API call).
inline PyObject* check(PyObject* obj) {
    if (!obj) throw PyErrorAlreadySet{};
    return obj;
}
inline PyRef own(PyObject* obj) {
    return PyRef(check(obj));
}
inline void check_status(int status) {
    if (status < 0) throw PyErrorAlreadySet{};
}

// Sets a Python exception and throws PyErrorAlreadySet.
[[noreturn]] void raise(PyObject* exception_type, const std::string& message);

}  // namespace tw::py
