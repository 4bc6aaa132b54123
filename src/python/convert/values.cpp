#include "python/convert/values.h"

// clang-format off
#include <datetime.h>  // only the field accessors; the type check uses the module state
// clang-format on

#include "datatypes/dates.h"
#include "python/module_state.h"

namespace tw::py {

PyObject* value_to_py(const Value& v) {
    switch (v.kind()) {
        case ValueKind::UniqueId:
            return PyLong_FromUnsignedLong(v.as_unique_id());
        case ValueKind::Int64:
            return PyLong_FromLongLong(v.as_int64());
        case ValueKind::Float64:
            return PyFloat_FromDouble(v.as_float64());
        case ValueKind::String: {
            const auto text = v.as_string();
            return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        }
        case ValueKind::Boolean:
            return PyBool_FromLong(v.as_bool());
        case ValueKind::DateTime: {
            const std::string text = format_date(v.as_date_days());
            return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        }
        case ValueKind::Null:
        case ValueKind::Absent:
            break;
    }
    Py_RETURN_NONE;
}

std::optional<int32_t> date_days(PyObject* obj) {
    if (!PyObject_TypeCheck(obj, module_state().date_type)) return std::nullopt;
    // Any date the datetime module can hold has a day number.
    return days_from_civil(PyDateTime_GET_YEAR(obj),
                           static_cast<unsigned>(PyDateTime_GET_MONTH(obj)),
                           static_cast<unsigned>(PyDateTime_GET_DAY(obj)));
}

std::optional<Value> py_to_value(PyObject* obj, ValuePolicy policy) {
    if (obj == Py_None) return Value::null();
    if (Py_IS_TYPE(obj, &PyBool_Type)) return Value::boolean(obj == Py_True);
    if (policy.dates) {
        if (auto days = date_days(obj)) return Value::date(*days);
    }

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
    if (policy.strict) return std::nullopt;
    return Value::null();
}

Value py_to_value(PyObject* obj) {
    return *py_to_value(obj, kLenientValues);
}

}  // namespace tw::py
