// Conversions between `Value`s and Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>

#include "datatypes/value.h"
#include "python/py_ref.h"

namespace tw::py {

// A new reference; nullptr with the interpreter's error set on failure.
PyObject* value_to_py(const Value& v);

// What py_to_value makes of objects other than None, bool, int, float and
// str (and what has their protocols: numpy numbers, Decimal, ...).
struct ValuePolicy {
    // A date, datetime, pandas Timestamp or numpy datetime64 becomes its
    // calendar date (DateTime); without it a date has no value form.
    bool dates = false;
    // An object without a value form (a list, a dict, an int beyond a
    // double, ...) is refused (nullopt) instead of becoming Null.
    bool strict = false;
};

// For lookups, where whatever cannot match may as well be Null.
inline constexpr ValuePolicy kLenientValues{};
// For an id to look up: lenient too, but a date finds the node whose id is
// that date, as the same date does as a Cypher parameter.
inline constexpr ValuePolicy kIdLookupValues{.dates = true};
// For values that are compared or stored: a Null in their place would
// silently match the nodes holding Null or overwrite a stored value.
inline constexpr ValuePolicy kStrictValues{.dates = true, .strict = true};

// None and the exact int, float and str types first, then bool (a numpy
// boolean too); then the numpy and pandas objects that the protocols would
// misread, as their counterparts (counterpart_of): NaT (pandas' and numpy's
// of either kind), pandas' NA and numpy.ma.masked are Null as None is, a
// datetime64 a date, a timedelta64 and a complex have no value form (as a
// timedelta and a complex have none), and a 0-d array is the value it holds.
// A NaN, of a float or a Decimal, stays a number: only a mark that stands
// for nothing but a missing value is taken for one. Then integers (objects
// with __index__), floats (objects with __float__) and str. Only a
// TypeError from one protocol (the object lacks it, or it gave the wrong
// type) lets the next one try; any other exception the object's own code
// raises is thrown as PyErrorAlreadySet. Otherwise leaves no Python error
// set; nullopt only when `policy.strict` refuses.
std::optional<Value> py_to_value(PyObject* obj, ValuePolicy policy);

// py_to_value with kLenientValues: refuses nothing.
Value py_to_value(PyObject* obj);

// None, bool and the exact int, float and str types: objects that are
// their own plain counterparts, told apart without a look at their type's
// bases.
inline bool is_builtin_scalar(PyObject* obj) {
    return obj == Py_None || PyLong_CheckExact(obj) || PyFloat_CheckExact(obj) ||
           PyUnicode_CheckExact(obj) || PyBool_Check(obj);
}

// What a numpy or pandas object stands for among plain Python objects, for
// the ones whose number protocols misread them: a datetime64 and a
// timedelta64 have the integer or float protocol (a datetime64 of
// nanoseconds reads as its count), a complex the float one (its real part,
// with only a warning), a 0-d array the float one (np.array(True) is 1.0,
// numpy.ma.masked NaN), pandas' NaT is a datetime whose fields read
// 0001-01-01, and pandas' NA has no protocol at all.
enum class CounterpartKind {
    // `object` is read by the protocols: the object itself, or the value
    // that a 0-d array holds (seen through in turn).
    Plain,
    // NaT (pandas' or a datetime64 or timedelta64 one), pandas' NA and
    // numpy.ma.masked: as None.
    Null,
    // `object` is a datetime64 other than NaT: as the datetime of its instant.
    DateTime64,
    // `object` is a timedelta64 or a complex: as a timedelta and a complex,
    // which have no value form.
    NoValue,
};

struct Counterpart {
    CounterpartKind kind;
    PyRef object;
    // `object` is the value a 0-d array holds: the array was seen through.
    bool held_by_array = false;
};

// Told by the names of the object's type and its bases, so that neither
// numpy nor pandas needs to be imported. An error of the object's own code
// (a 0-d array's item access) is thrown as PyErrorAlreadySet, and so is the
// RecursionError of an object array that holds itself.
Counterpart counterpart_of(PyObject* obj);

// The object a 0-d array holds, seen through in turn, so that a list inside
// one is taken as that list; `obj` itself for anything else.
PyRef seen_through(PyObject* obj);

// The calendar date of the instant a datetime64 (not NaT) counts; nullopt
// for one beyond the day count.
std::optional<int32_t> datetime64_days(PyObject* datetime64);

// After a conversion protocol failed: clears a TypeError, so that the
// caller may try the next conversion, and throws PyErrorAlreadySet for any
// other exception (KeyboardInterrupt, the object's own errors, ...).
void clear_type_error_or_throw();

// After a Python call failed: clears the exception when it is a `kind` (the
// one failure the caller has an answer for) and throws PyErrorAlreadySet for
// any other, which so reaches the caller unchanged.
void clear_error_of_kind_or_throw(PyObject* kind);

// After a Python call whose failure the caller works around whatever its
// cause (a fallback, a plainer message): clears an ordinary error, any
// Exception but MemoryError, and throws PyErrorAlreadySet for the others
// (KeyboardInterrupt, SystemExit, MemoryError), which are no verdict on the
// object asked.
void clear_ordinary_error_or_throw();

// numpy.bool (numpy.bool_ before numpy 2), told by its type's name, so
// that no conversion needs numpy imported. It is a boolean, though it has
// the float protocol (and the integer one before numpy 2).
bool is_numpy_bool(PyObject* obj);

// The truth of a bool or a numpy boolean; nullopt for any other object. An
// error of the object's __bool__ is thrown as PyErrorAlreadySet.
std::optional<bool> boolean_of(PyObject* obj);

// True when the object's type has a __float__ (nb_float) of its own.
bool has_float_protocol(PyObject* obj);

// The day number of the calendar date of a date, datetime or pandas
// Timestamp (a datetime's own wall-clock date); nullopt for other objects.
std::optional<int32_t> date_days(PyObject* obj);

}  // namespace tw::py
