#include "python/convert/values.h"

// clang-format off
#include <datetime.h>  // only the field accessors; the type check uses the module state
// clang-format on

#include <cstring>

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

void clear_type_error_or_throw() {
    clear_error_of_kind_or_throw(PyExc_TypeError);
}

void clear_error_of_kind_or_throw(PyObject* kind) {
    if (!PyErr_ExceptionMatches(kind)) throw PyErrorAlreadySet{};
    PyErr_Clear();
}

void clear_ordinary_error_or_throw() {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) {
        throw PyErrorAlreadySet{};
    }
    PyErr_Clear();
}

bool is_numpy_bool(PyObject* obj) {
    const char* type_name = Py_TYPE(obj)->tp_name;
    return std::strcmp(type_name, "numpy.bool_") == 0 || std::strcmp(type_name, "numpy.bool") == 0;
}

std::optional<bool> boolean_of(PyObject* obj) {
    if (PyBool_Check(obj)) return obj == Py_True;
    if (!is_numpy_bool(obj)) return std::nullopt;
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) throw PyErrorAlreadySet{};
    return truth == 1;
}

bool has_float_protocol(PyObject* obj) {
    const PyNumberMethods* number = Py_TYPE(obj)->tp_as_number;
    return number && number->nb_float;
}

namespace {

// An int as an Int64 when it fits in 64 bits, else as the nearest double,
// as the float protocol reads an int; beyond a double, `refused`.
std::optional<Value> integer_value(PyObject* integer, const std::optional<Value>& refused) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
    if (overflow == 0) return Value::int64(value);
    const double number = PyLong_AsDouble(integer);
    if (number == -1.0 && PyErr_Occurred()) {
        clear_error_of_kind_or_throw(PyExc_OverflowError);
        return refused;
    }
    return Value::float64(number);
}

// A str as a String; a lone surrogate has no UTF-8 form, so it is `refused`.
std::optional<Value> text_value(PyObject* str, const std::optional<Value>& refused) {
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(str, &length);
    if (utf8) return Value::string(std::string_view(utf8, static_cast<size_t>(length)));
    clear_error_of_kind_or_throw(PyExc_UnicodeEncodeError);
    return refused;
}

}  // namespace

std::optional<Value> py_to_value(PyObject* obj, ValuePolicy policy) {
    const std::optional<Value> refused =
        policy.strict ? std::nullopt : std::optional<Value>(Value::null());
    // The exact built-in types, by far the most common, cost one comparison
    // each; none of them is a date or has a protocol that could disagree.
    if (obj == Py_None) return Value::null();
    if (PyLong_CheckExact(obj)) return integer_value(obj, refused);
    if (PyFloat_CheckExact(obj)) return Value::float64(PyFloat_AS_DOUBLE(obj));
    if (PyUnicode_CheckExact(obj)) return text_value(obj, refused);
    // Before the number protocols, which would make a numpy boolean 0 or 1.
    if (const auto truth = boolean_of(obj)) return Value::boolean(*truth);

    if (policy.dates) {
        if (auto days = date_days(obj)) return Value::date(*days);
    }

    if (PyIndex_Check(obj)) {
        PyRef index(PyNumber_Index(obj));
        if (index) return integer_value(index.get(), refused);
        clear_type_error_or_throw();
    }

    // Asked only of types with their own __float__: PyFloat_AsDouble would
    // otherwise run an __index__ that has just failed a second time.
    if (has_float_protocol(obj)) {
        const double number = PyFloat_AsDouble(obj);
        if (!(number == -1.0 && PyErr_Occurred())) return Value::float64(number);
        clear_type_error_or_throw();
    }

    if (PyUnicode_Check(obj)) return text_value(obj, refused);
    return refused;
}

Value py_to_value(PyObject* obj) {
    return *py_to_value(obj, kLenientValues);
}

}  // namespace tw::py
