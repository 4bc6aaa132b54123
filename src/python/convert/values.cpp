#include "python/convert/values.h"

#include "datatypes/dates.h"

namespace tw::py {

PyObject* value_to_py(const Value& v) {
    switch (v.kind()) {
        case ValueKind::UniqueId: return PyLong_FromUnsignedLong(v.as_unique_id());
        case ValueKind::Int64: return PyLong_FromLongLong(v.as_int64());
        case ValueKind::Float64: return PyFloat_FromDouble(v.as_float64());
        case ValueKind::String: {
            const auto text = v.as_string();
            return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        }
        case ValueKind::Boolean: return PyBool_FromLong(v.as_bool());
        case ValueKind::DateTime: {
            const std::string text = format_date(v.as_date_days());
            return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        }
        case ValueKind::Null:
        case ValueKind::Absent: break;
    }
    Py_RETURN_NONE;
}

Value py_to_value(PyObject* obj) {
    if (obj == Py_None) return Value::null();
    if (Py_IS_TYPE(obj, &PyBool_Type)) return Value::boolean(obj == Py_True);

    long long integer = PyLong_AsLongLong(obj);
    if (!(integer == -1 && PyErr_Occurred())) return Value::int64(integer);
    PyErr_Clear();

    double number = PyFloat_AsDouble(obj);
    if (!(number == -1.0 && PyErr_Occurred())) return Value::float64(number);
    PyErr_Clear();

    if (PyUnicode_Check(obj)) {
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &length);
        if (utf8) return Value::string(std::string_view(utf8, static_cast<size_t>(length)));
        PyErr_Clear();
    }
    return Value::null();
}

}  // namespace tw::py
