#include "python/convert/values.h"

// clang-format off
#include <datetime.h>  // only the field accessors; the type check uses the module state
// clang-format on

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "datatypes/dates.h"
#include "datatypes/epoch_counts.h"
#include "python/args.h"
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

// The numpy and pandas types that counterpart_of sees through.
enum class ForeignKind { Other, PandasMissing, DateTime64, TimeDelta64, Complex, Array };

constexpr std::string_view kNumpyPrefix = "numpy.";

// numpy's own types are named "numpy.<name>" (its subclasses elsewhere, as
// numpy.ma's MaskedArray, have their bare class names).
bool is_numpy_type(const PyTypeObject* type) {
    return std::strncmp(type->tp_name, kNumpyPrefix.data(), kNumpyPrefix.size()) == 0;
}

// The kind of one of numpy's own types; its first letter picks the one
// candidate, so that the many others (numpy.int64, numpy.float64, ...) cost
// a single comparison.
ForeignKind numpy_type_kind(const PyTypeObject* type) {
    const char* name = type->tp_name + kNumpyPrefix.size();
    const auto named = [name](const char* expected, ForeignKind kind) {
        return std::strcmp(name, expected) == 0 ? kind : ForeignKind::Other;
    };
    switch (name[0]) {
        case 'd':
            return named("datetime64", ForeignKind::DateTime64);
        case 't':
            return named("timedelta64", ForeignKind::TimeDelta64);
        case 'n':
            return named("ndarray", ForeignKind::Array);
        case 'c': {
            // complex64, complex128, clongdouble, ...: the concrete complex
            // types all derive from complexfloating directly.
            constexpr const char* kComplex = "numpy.complexfloating";
            const bool complex =
                std::strcmp(type->tp_name, kComplex) == 0 ||
                (type->tp_base && std::strcmp(type->tp_base->tp_name, kComplex) == 0);
            return complex ? ForeignKind::Complex : ForeignKind::Other;
        }
        default:
            return ForeignKind::Other;
    }
}

// pandas' marks of a missing value, NaT and NA, are of Python classes whose
// type names are bare ("NaTType", "NAType"), as any class's could be; their
// compiled bases bear pandas' own dotted names.
bool is_pandas_missing_base(const PyTypeObject* base) {
    return std::strcmp(base->tp_name, "pandas._libs.tslibs.nattype._NaT") == 0 ||
           std::strcmp(base->tp_name, "pandas._libs.missing.C_NAType") == 0;
}

// Told by the names of the object's type and its bases, so that neither
// numpy nor pandas needs to be imported (nor to be installed at all).
ForeignKind foreign_kind(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    // One of numpy's own types, the common case, has none of the kinds
    // among its bases that it does not have itself.
    if (is_numpy_type(type)) return numpy_type_kind(type);
    PyObject* bases = type->tp_mro;
    const Py_ssize_t count = bases ? PyTuple_GET_SIZE(bases) : 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        const auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(bases, i));
        if (is_numpy_type(base)) {
            const ForeignKind kind = numpy_type_kind(base);
            if (kind != ForeignKind::Other) return kind;
        } else if (is_pandas_missing_base(base)) {
            return ForeignKind::PandasMissing;
        }
    }
    return ForeignKind::Other;
}

// The count a datetime64 or a timedelta64 holds, read from its 8 bytes.
int64_t time64_count(PyObject* time64) {
    Py_buffer view;
    check_status(PyObject_GetBuffer(time64, &view, PyBUF_SIMPLE));
    int64_t count = 0;
    const bool whole = view.len == static_cast<Py_ssize_t>(sizeof count);
    if (whole) std::memcpy(&count, view.buf, sizeof count);
    PyBuffer_Release(&view);
    if (!whole) {
        raise(PyExc_TypeError,
              std::string("a ") + Py_TYPE(time64)->tp_name + " that is not 8 bytes long");
    }
    return count;
}

// NaT is the smallest count, in any unit, of a datetime64 and a timedelta64.
bool is_not_a_time(PyObject* time64) {
    return time64_count(time64) == std::numeric_limits<int64_t>::min();
}

// The unit of a datetime64, from its dtype's text ("<M8[ns]", "<M8[25s]");
// nullopt for the generic unit ("<M8"), which only NaT has.
std::optional<EpochUnit> datetime64_unit(PyObject* datetime64) {
    PyRef dtype = own(PyObject_GetAttrString(datetime64, "dtype"));
    PyRef text = own(PyObject_GetAttrString(dtype.get(), "str"));
    const std::string typestr = str_of(text.get());
    const size_t open = typestr.find('[');
    if (open == std::string::npos || typestr.back() != ']') return std::nullopt;
    return parse_epoch_unit(std::string_view(typestr).substr(open + 1, typestr.size() - open - 2));
}

// numpy.ma.masked, numpy's mark of a missing value, is the one 0-d array
// that gives itself back as its value.
bool is_masked_constant(PyObject* array, PyObject* item) {
    return item == array && std::strcmp(Py_TYPE(array)->tp_name, "MaskedConstant") == 0;
}

// Whether an array has no dimensions; a subclass's ndim may be its own
// property, and fail.
bool is_zero_dim(PyObject* array) {
    PyRef ndim = own(PyObject_GetAttrString(array, "ndim"));
    int overflow = 0;
    return PyLong_Check(ndim.get()) && PyLong_AsLongAndOverflow(ndim.get(), &overflow) == 0 &&
           overflow == 0;
}

// Held while the value inside an object array is seen through: an object
// array may hold another array, and that one the first, which the
// interpreter's recursion limit stops as a RecursionError.
class NestedConversion {
  public:
    NestedConversion() {
        if (Py_EnterRecursiveCall(" while converting the value a 0-d array holds")) {
            throw PyErrorAlreadySet{};
        }
    }
    ~NestedConversion() { Py_LeaveRecursiveCall(); }
    NestedConversion(const NestedConversion&) = delete;
    NestedConversion& operator=(const NestedConversion&) = delete;
};

// The value of an object that counterpart_of finds plain, read by its
// protocols; `refused` when it has no value form.
std::optional<Value> plain_value(PyObject* obj, ValuePolicy policy,
                                 const std::optional<Value>& refused) {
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

}  // namespace

Counterpart counterpart_of(PyObject* obj) {
    switch (foreign_kind(obj)) {
        case ForeignKind::PandasMissing:
            return {CounterpartKind::Null, PyRef::borrow(obj)};
        case ForeignKind::DateTime64:
            return {is_not_a_time(obj) ? CounterpartKind::Null : CounterpartKind::DateTime64,
                    PyRef::borrow(obj)};
        case ForeignKind::TimeDelta64:
            return {is_not_a_time(obj) ? CounterpartKind::Null : CounterpartKind::NoValue,
                    PyRef::borrow(obj)};
        case ForeignKind::Complex:
            return {CounterpartKind::NoValue, PyRef::borrow(obj)};
        case ForeignKind::Array: {
            // An array of any other shape holds no single value; the
            // protocols read it as they do.
            if (!is_zero_dim(obj)) break;
            PyRef no_index = own(PyTuple_New(0));
            PyRef item = own(PyObject_GetItem(obj, no_index.get()));
            if (is_masked_constant(obj, item.get())) {
                return {CounterpartKind::Null, std::move(item)};
            }
            if (item.get() == obj) break;
            const NestedConversion nested;
            Counterpart held = counterpart_of(item.get());
            held.held_by_array = true;
            return held;
        }
        case ForeignKind::Other:
            break;
    }
    return {CounterpartKind::Plain, PyRef::borrow(obj)};
}

PyRef seen_through(PyObject* obj) {
    if (is_builtin_scalar(obj) || PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
        return PyRef::borrow(obj);
    }
    Counterpart counterpart = counterpart_of(obj);
    if (counterpart.kind == CounterpartKind::Plain) return std::move(counterpart.object);
    return PyRef::borrow(obj);
}

std::optional<int32_t> datetime64_days(PyObject* datetime64) {
    const auto unit = datetime64_unit(datetime64);
    return unit ? epoch_count_days(time64_count(datetime64), *unit) : std::nullopt;
}

std::optional<Value> py_to_value(PyObject* obj, ValuePolicy policy) {
    const std::optional<Value> refused =
        policy.strict ? std::nullopt : std::optional<Value>(Value::null());
    if (is_builtin_scalar(obj)) return plain_value(obj, policy, refused);
    const Counterpart counterpart = counterpart_of(obj);
    switch (counterpart.kind) {
        case CounterpartKind::Plain:
            return plain_value(counterpart.object.get(), policy, refused);
        case CounterpartKind::Null:
            return Value::null();
        case CounterpartKind::DateTime64: {
            // As a datetime's converts: its calendar date, where dates count.
            if (!policy.dates) return refused;
            const auto days = datetime64_days(counterpart.object.get());
            return days ? std::optional<Value>(Value::date(*days)) : refused;
        }
        case CounterpartKind::NoValue:
            break;
    }
    return refused;
}

Value py_to_value(PyObject* obj) {
    return *py_to_value(obj, kLenientValues);
}

}  // namespace tw::py
