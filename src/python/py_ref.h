// Owned reference to a Python object: released when the handle goes away.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

namespace tw::py {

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
            Py_XDECREF(obj_);
            obj_ = std::exchange(other.obj_, nullptr);
        }
        return *this;
    }
    ~PyRef() { Py_XDECREF(obj_); }

    PyObject* get() const noexcept { return obj_; }
    explicit operator bool() const noexcept { return obj_ != nullptr; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }

  private:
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
