#include "python/convert/dataframe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "datatypes/cancellation.h"
#include "datatypes/dates.h"
#include "datatypes/epoch_counts.h"
#include "datatypes/errors.h"
#include "datatypes/floor_division.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_ops.h"
#include "datatypes/value_parse.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/convert/dtypes.h"
#include "python/convert/values.h"
#include "python/py_buffer.h"

namespace tw::py {
namespace {

constexpr double kUniqueIdMax = 4294967295.0;

// ---------------------------------------------------------------------------
// Reading one Python object

// What the integer protocol gives for an object: whether it has one, and
// the integer when that fits in 64 signed bits.
struct IntegerOf {
    bool is_integer = false;
    std::optional<int64_t> value;
};

// An exception from the object's __index__ other than a TypeError reaches
// the caller.
IntegerOf integer_of(PyObject* obj) {
    if (!PyIndex_Check(obj)) return {};
    PyRef index(PyNumber_Index(obj));
    if (!index) {
        clear_type_error_or_throw();
        return {};
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (overflow != 0) return {true, std::nullopt};
    if (v == -1 && PyErr_Occurred()) {
        clear_ordinary_error_or_throw();
        return {};
    }
    return {true, v};
}

// What the float protocol gives for the object. An exception from the
// object's __float__ (or __index__) other than a TypeError reaches the caller.
std::optional<double> float_of(PyObject* obj) {
    if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) {
        // A number beyond a double has no float value.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            return std::nullopt;
        }
        clear_type_error_or_throw();
        return std::nullopt;
    }
    return v;
}

// UTF-8 text of a str; nullopt (no error left set) when it cannot be encoded
// (a lone surrogate).
std::optional<std::string_view> utf8_of(PyObject* str) {
    Py_ssize_t length = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &length);
    if (!data) {
        clear_error_of_kind_or_throw(PyExc_UnicodeEncodeError);
        return std::nullopt;
    }
    return std::string_view(data, static_cast<size_t>(length));
}

// str(cell), which is the cell itself for an exact str; null (no error
// set) when str() fails with a TypeError (a __str__ that gave no str). Any
// other exception from the cell's __str__ reaches the caller.
PyRef str_of_cell(PyObject* cell) {
    if (PyUnicode_CheckExact(cell)) return PyRef::borrow(cell);
    PyRef str(PyObject_Str(cell));
    if (!str) clear_type_error_or_throw();
    return str;
}

// Runs `fn` on the UTF-8 text of str(cell); nullopt when there is none.
template <class Fn>
auto with_text_of(PyObject* cell, Fn&& fn) -> decltype(fn(std::string_view{})) {
    const PyRef str = str_of_cell(cell);
    if (!str) return {};
    auto text = utf8_of(str.get());
    if (!text) return {};
    return fn(*text);
}

// A cell of a text column, and whether it is missing because its text had
// no UTF-8 form: the load reports such cells.
struct TextCell {
    Value value = Value::absent();
    bool unencodable = false;
};

TextCell text_of_str(PyObject* str) {
    auto text = utf8_of(str);
    if (!text) return {Value::absent(), true};
    return {Value::string(*text)};
}

TextCell text_of_plain(PyObject* cell) {
    if (cell == Py_None) return {};
    const PyRef str = str_of_cell(cell);
    return str ? text_of_str(str.get()) : TextCell{};
}

// Whether pandas' own isna() calls a single value missing: only an exact
// True counts, for a value it takes for a container (a list) gets an array
// of verdicts instead.
// An error of the value's own code (the comparison of a signalling Decimal
// NaN) reaches the caller, as isna() of a column holding the value raises it.
bool pandas_calls_missing(PyObject* value) {
    const PyRef pandas = own(PyImport_ImportModule("pandas"));
    const PyRef isna = own(PyObject_GetAttrString(pandas.get(), "isna"));
    const PyRef verdict = own(PyObject_CallOneArg(isna.get(), value));
    return verdict.get() == Py_True;
}

// What a cell that is no built-in scalar stands for. The column's isna()
// mask marks the cells that are missing themselves but never looks inside
// a 0-d array, so the value an array holds is judged by that same isna()
// here: a list of markers of our own (None, a NaN of any float or Decimal,
// NaT of any kind, NA) could drift from pandas' rule.
Counterpart cell_counterpart(PyObject* cell) {
    Counterpart counterpart = counterpart_of(cell);
    if (counterpart.held_by_array && counterpart.kind != CounterpartKind::Null &&
        pandas_calls_missing(counterpart.object.get())) {
        counterpart.kind = CounterpartKind::Null;
    }
    return counterpart;
}

// str() of the cell, or of the value a 0-d array holds; a cell that stands
// for a missing value (numpy.ma.masked, an array holding one) is missing as
// None is. A datetime64, a timedelta64 and a complex keep their own str(),
// as numpy scalars do.
TextCell text_cell(PyObject* cell) {
    if (is_builtin_scalar(cell)) return text_of_plain(cell);
    const Counterpart counterpart = cell_counterpart(cell);
    if (counterpart.kind == CounterpartKind::Null) return {};
    return text_of_plain(counterpart.object.get());
}

bool is_whole(double x) {
    return std::isfinite(x) && x == std::trunc(x);
}

std::optional<uint32_t> unique_id_from_double(double x) {
    if (!is_whole(x) || x < 0.0 || x > kUniqueIdMax) return std::nullopt;
    return static_cast<uint32_t>(x);
}

// From -2^63, which converts exactly, up to the last double below 2^63;
// 2^63 itself lies beyond the range and has no Int64.
std::optional<int64_t> int64_from_double(double x) {
    if (!is_whole(x) || x >= kTwoTo63 || x < -kTwoTo63) return std::nullopt;
    return static_cast<int64_t>(x);
}

// Decimal, when the object is one or of a subclass of it, told by its
// type's name so that decimal need not be imported; null otherwise.
PyTypeObject* decimal_type_of(PyObject* obj) {
    PyObject* bases = Py_TYPE(obj)->tp_mro;
    const Py_ssize_t count = bases ? PyTuple_GET_SIZE(bases) : 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(bases, i));
        if (std::strcmp(base->tp_name, "decimal.Decimal") == 0) return base;
    }
    return nullptr;
}

// A Decimal's exact value, from the text that Decimal's own str() gives of
// its digits and exponent ("1.000", "1E+3"); a subclass's __str__ may say
// anything.
std::optional<int64_t> whole_decimal(PyObject* decimal, PyTypeObject* decimal_type) {
    PyRef text = own(decimal_type->tp_str ? decimal_type->tp_str(decimal) : PyObject_Str(decimal));
    if (!PyUnicode_Check(text.get())) return std::nullopt;
    const auto utf8 = utf8_of(text.get());
    return utf8 ? parse_whole_number_text(*utf8) : std::nullopt;
}

// number.as_integer_ratio() as a whole number within 64 signed bits;
// nullopt for a fraction or a number beyond, and `rounded` when the number
// gives no ratio of two ints. An error of the method's own is thrown.
std::optional<int64_t> whole_ratio(PyObject* number, double rounded) {
    PyRef method(PyObject_GetAttrString(number, "as_integer_ratio"));
    if (!method) {
        clear_error_of_kind_or_throw(PyExc_AttributeError);
        return int64_from_double(rounded);
    }
    PyRef ratio = own(PyObject_CallNoArgs(method.get()));
    if (!PyTuple_Check(ratio.get()) || PyTuple_GET_SIZE(ratio.get()) != 2 ||
        !PyLong_Check(PyTuple_GET_ITEM(ratio.get(), 0)) ||
        !PyLong_Check(PyTuple_GET_ITEM(ratio.get(), 1))) {
        return int64_from_double(rounded);
    }
    // In lowest terms, so only a denominator of 1 makes a whole number.
    int overflow = 0;
    const long long denominator =
        PyLong_AsLongLongAndOverflow(PyTuple_GET_ITEM(ratio.get(), 1), &overflow);
    if (overflow != 0 || denominator != 1) return std::nullopt;
    const long long numerator =
        PyLong_AsLongLongAndOverflow(PyTuple_GET_ITEM(ratio.get(), 0), &overflow);
    if (overflow != 0) return std::nullopt;
    return numerator;
}

// The exact value of a number that is no integer, whose float protocol gave
// `rounded`, when it is whole and within 64 signed bits. A float (and a
// numpy boolean) is its double; a Decimal, a Fraction or a numpy longdouble
// may lie between two doubles, and 2^63 - 1 or 2^60 + 1 must not become its
// neighbour.
std::optional<int64_t> whole_value_of_number(PyObject* number, double rounded) {
    // A whole number within the range rounds to a whole double within
    // [-2^63, 2^63], so nothing else need be looked at more closely; a
    // Decimal of 1e-999999999 (0.0 as a double) must never be made a ratio.
    if (!is_whole(rounded) || rounded < -kTwoTo63 || rounded > kTwoTo63) return std::nullopt;
    if (PyFloat_Check(number) || is_numpy_bool(number)) return int64_from_double(rounded);
    if (PyTypeObject* decimal_type = decimal_type_of(number)) {
        return whole_decimal(number, decimal_type);
    }
    return whole_ratio(number, rounded);
}

// What a whole-number kind holds, and the value it makes of it.
struct UniqueIdCells {
    static std::optional<uint32_t> of_integer(int64_t i) {
        if (i < 0 || i > 0xFFFFFFFFll) return std::nullopt;
        return static_cast<uint32_t>(i);
    }
    static Value value(uint32_t v) { return Value::unique_id(v); }
};

struct Int64Cells {
    static std::optional<int64_t> of_integer(int64_t i) { return i; }
    static Value value(int64_t v) { return Value::int64(v); }
};

// A plain cell as a whole number of the kind `Cells` describes: its
// integer, a number (a float, a Decimal, a Fraction, ...) or a number text
// whose exact value is whole. A number is judged by its exact value: beyond
// 64 signed bits, or not whole, it is missing, never a neighbour that fits
// (-2^63 - 1 rounds to -2^63, which fits; "2.0000000000000000001" to 2.0).
template <class Cells>
Value whole_number_cell(PyObject* cell) {
    if (cell == Py_None) return Value::absent();
    const auto whole = [](std::optional<int64_t> i) {
        auto v = i ? Cells::of_integer(*i) : std::nullopt;
        return v ? Cells::value(*v) : Value::absent();
    };
    const IntegerOf integer = integer_of(cell);
    if (integer.is_integer) return whole(integer.value);
    if (auto x = float_of(cell)) return whole(whole_value_of_number(cell, *x));
    if (PyUnicode_Check(cell)) {
        auto text = utf8_of(cell);
        return text ? whole(parse_whole_number_text(*text)) : Value::absent();
    }
    return Value::absent();
}

// ---------------------------------------------------------------------------
// Cells read from numpy buffers: the same results as the converters give for
// the numpy scalar that item access returns.

// What str() of an integer scalar gives.
template <class Integer>
Value decimal_text(Integer x) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return Value::string(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

Value from_integer(int64_t x, ColumnType kind) {
    switch (kind) {
        case ColumnType::UniqueId:
            return x >= 0 && x <= 0xFFFFFFFFll ? Value::unique_id(static_cast<uint32_t>(x))
                                               : Value::absent();
        case ColumnType::Int64:
            return Value::int64(x);
        case ColumnType::Float64:
            return Value::float64(static_cast<double>(x));
        case ColumnType::String:
            return decimal_text(x);
        case ColumnType::Boolean:
            // str() of the number is "1" or "0" for the only readable cells.
            if (x == 1) return Value::boolean(true);
            if (x == 0) return Value::boolean(false);
            return Value::absent();
        case ColumnType::DateTime:
            return Value::absent();
    }
    return Value::absent();
}

// A uint64 cell. Values past int64 keep their exact value where the kind can
// hold it; an Int64 column cannot, and refusing the load beats storing a
// wrapped or rounded number.
Value from_unsigned(uint64_t x, ColumnType kind, const std::string& column) {
    if (x <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return from_integer(static_cast<int64_t>(x), kind);
    }
    switch (kind) {
        case ColumnType::Float64:
            return Value::float64(static_cast<double>(x));
        case ColumnType::String:
            return decimal_text(x);
        case ColumnType::Int64:
            throw value_error("Column '" + column + "' holds " + std::to_string(x) +
                              ", beyond the range of a 64-bit signed integer. Load it as float "
                              "or str through column_types.");
        // Beyond every unique id, and not 0 or 1.
        case ColumnType::UniqueId:
        case ColumnType::Boolean:
        case ColumnType::DateTime:
            return Value::absent();
    }
    return Value::absent();
}

// Not for String columns: str() of a float depends on its width.
Value from_double(double x, ColumnType kind) {
    switch (kind) {
        case ColumnType::UniqueId: {
            auto v = unique_id_from_double(x);
            return v ? Value::unique_id(*v) : Value::absent();
        }
        case ColumnType::Int64: {
            auto v = int64_from_double(x);
            return v ? Value::int64(*v) : Value::absent();
        }
        case ColumnType::Float64:
            return std::isnan(x) ? Value::absent() : Value::float64(x);
        // str() of a float never reads as a boolean or a date.
        case ColumnType::String:
        case ColumnType::Boolean:
        case ColumnType::DateTime:
            return Value::absent();
    }
    return Value::absent();
}

// A numpy boolean has no integer protocol; its float protocol gives 0.0 or 1.0.
Value from_bool(bool b, ColumnType kind) {
    switch (kind) {
        case ColumnType::UniqueId:
            return Value::unique_id(b ? 1 : 0);
        case ColumnType::Int64:
            return Value::int64(b ? 1 : 0);
        case ColumnType::Float64:
            return Value::float64(b ? 1.0 : 0.0);
        case ColumnType::String:
            return Value::string(b ? "True" : "False");
        case ColumnType::Boolean:
            return Value::boolean(b);
        case ColumnType::DateTime:
            return Value::absent();
    }
    return Value::absent();
}

// ---------------------------------------------------------------------------
// Whole-column access

PyRef call_method(PyObject* obj, const char* name) {
    return own(PyObject_CallMethod(obj, name, nullptr));
}

PyRef attribute(PyObject* obj, const char* name) {
    return own(PyObject_GetAttrString(obj, name));
}

// column.to_numpy(dtype=..., na_value=...): missing cells get a filler that
// the isna() mask hides again.
PyRef to_numpy(PyObject* column, const char* dtype, PyObject* na_value) {
    PyRef method = attribute(column, "to_numpy");
    PyRef args = own(PyTuple_New(0));
    PyRef kwargs = new_dict();
    dict_set(kwargs.get(), "dtype", py_str(dtype));
    if (na_value) {
        Py_INCREF(na_value);
        dict_set(kwargs.get(), "na_value", na_value);
    }
    return own(PyObject_Call(method.get(), args.get(), kwargs.get()));
}

// A one-dimensional, C-contiguous buffer of T over a numpy array.
template <class T>
class ArrayBuffer {
  public:
    ArrayBuffer(PyObject* array, size_t rows, const std::string& column) {
        if (!buffer_.get(array, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) {
            // A strided view (a column of a sliced frame): read a compact copy.
            clear_ordinary_error_or_throw();
            const PyRef copy = call_method(array, "copy");
            if (!buffer_.get(copy.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) {
                throw PyErrorAlreadySet{};
            }
        }
        const Py_buffer& view = buffer_.view();
        if (view.ndim != 1 || view.itemsize != static_cast<Py_ssize_t>(sizeof(T)) ||
            static_cast<size_t>(view.shape[0]) != rows) {
            throw value_error("column '" + column + "' did not give one value per row");
        }
    }
    const T* data() const { return static_cast<const T*>(buffer_.view().buf); }

  private:
    PyBufferView buffer_;
};

// The missing cells of a column, from one isna(); one flag per row.
class MissingMask {
  public:
    MissingMask(PyObject* column, const std::string& name, size_t rows)
        : array_(to_numpy(call_method(column, "isna").get(), "bool", nullptr)),
          buffer_(array_.get(), rows, name) {}
    const uint8_t* flags() const noexcept { return buffer_.data(); }

  private:
    PyRef array_;
    ArrayBuffer<uint8_t> buffer_;
};

// Units per day of a "datetime64[unit]" or "datetime64[unit, tz]" dtype text.
std::optional<int64_t> dtype_units_per_day(std::string_view dtype) {
    const size_t open = dtype.find('[');
    const size_t close = dtype.find_first_of(",]", open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const auto unit = parse_epoch_unit(dtype.substr(open + 1, close - open - 1));
    return unit ? units_per_day(*unit) : std::nullopt;
}

// Lets the cells that hold one and the same Python object share the Value
// (in a `Cell` that may tell more of it) made for its first cell. Repeats
// are common in text columns (categories; pandas' CSV reader hands out one
// object per distinct text), and sharing saves an allocation per cell.
// Columns whose objects rarely repeat turn it off after a sample. The Values
// are kept here rather than looked up among the cells already read, which
// are scattered over a far larger array.
template <class Cell>
class RepeatedObjects {
  public:
    explicit RepeatedObjects(bool active) : active_(active) {}

    // The cell of `item`: the one made for it before, else make(item).
    template <class Make>
    Cell value_of(PyObject* item, Make&& make) {
        if (!active_) return make(item);
        auto [entry, inserted] = made_.try_emplace(item);
        if (inserted) entry->second = make(item);
        Cell value = entry->second;
        if (++probes_ == kSample && made_.size() * 2 > kSample) {
            active_ = false;
            made_ = {};
        }
        return value;
    }

  private:
    static constexpr size_t kSample = 65536;
    bool active_;
    size_t probes_ = 0;
    HashMap<PyObject*, Cell> made_;
};

// The object array of a column, read in place: pointers to the cells, which
// the array keeps alive while this is held. Empty when the column gives no
// one-dimensional array of objects with one cell per row.
class ObjectCells {
  public:
    ObjectCells(PyObject* column, size_t rows) {
        array_ = PyRef(PyObject_CallMethod(column, "to_numpy", nullptr));
        if (!array_ || !buffer_.get(array_.get(), PyBUF_STRIDES | PyBUF_FORMAT)) {
            clear_ordinary_error_or_throw();
            return;
        }
        const Py_buffer& view = buffer_.view();
        usable_ = view.ndim == 1 && view.itemsize == static_cast<Py_ssize_t>(sizeof(PyObject*)) &&
                  view.format && std::string_view(view.format) == "O" &&
                  static_cast<size_t>(view.shape[0]) == rows;
    }

    bool usable() const noexcept { return usable_; }
    PyObject* operator[](size_t row) const noexcept {
        const Py_buffer& view = buffer_.view();
        const char* at =
            static_cast<const char*>(view.buf) + static_cast<Py_ssize_t>(row) * view.strides[0];
        PyObject* item;
        std::memcpy(&item, at, sizeof item);
        return item;
    }

  private:
    PyRef array_;
    PyBufferView buffer_;
    bool usable_ = false;
};

// Fills `cells` (empty on entry) with one cell per row.
struct ColumnReader {
    PyObject* column;
    const std::string& name;
    size_t rows;
    std::vector<Value>& cells;
    std::vector<size_t>& unencodable_rows;
    // Asked for only where a cell can be missing: none is until then.
    std::optional<MissingMask> mask{};

    void mark_missing() {
        if (!mask) mask.emplace(column, name, rows);
    }
    const uint8_t* missing_flags() const noexcept { return mask ? mask->flags() : nullptr; }
    bool missing(size_t row) const noexcept { return mask && mask->flags()[row] != 0; }

    // The Value of the text cell of `row`, whose row is noted when the text
    // was lost.
    Value keep_text(size_t row, TextCell cell) {
        if (cell.unencodable) unencodable_rows.push_back(row);
        return std::move(cell.value);
    }

    template <class T, class Convert>
    void from_buffer(PyObject* array, Convert&& convert) {
        ArrayBuffer<T> buffer(array, rows, name);
        const T* data = buffer.data();
        cells.resize(rows);
        Value* out = cells.data();
        if (const uint8_t* missing = missing_flags()) {
            for (size_t row = 0; row < rows; ++row) {
                out[row] = missing[row] ? Value::absent() : convert(data[row]);
            }
        } else {
            for (size_t row = 0; row < rows; ++row) out[row] = convert(data[row]);
        }
    }

    enum class Walk { Done, NeedsMask, NeedsList };

    // Exact str cells run no Python code when read, so a text column made of
    // them is read straight from its object array, without a list. Other
    // cells are fine only when missing (which needs the mask); one that is
    // not leaves the column to from_list, with nothing kept.
    Walk walk_exact_strings() {
        ObjectCells items(column, rows);
        if (!items.usable()) return Walk::NeedsList;
        cells.resize(rows);
        Value* out = cells.data();
        RepeatedObjects<TextCell> repeats(true);
        for (size_t row = 0; row < rows; ++row) {
            PyObject* item = items[row];
            if (!PyUnicode_CheckExact(item)) {
                if (missing(row)) {
                    out[row] = Value::absent();
                    continue;
                }
                cells.clear();
                unencodable_rows.clear();
                return mask ? Walk::NeedsList : Walk::NeedsMask;
            }
            out[row] = keep_text(row, repeats.value_of(item, text_of_str));
        }
        return Walk::Done;
    }

    void from_objects(ColumnType kind) {
        if (kind == ColumnType::String) {
            Walk walk = walk_exact_strings();
            if (walk == Walk::NeedsMask) {
                mark_missing();
                walk = walk_exact_strings();
            }
            if (walk == Walk::Done) return;
        }
        mark_missing();
        from_list(kind);
    }

    // Each cell of column.tolist() through the converter of `kind`. The
    // cells are read from a snapshot: the list may be one that user code
    // still holds and changes while a cell's __str__ or __index__ runs, and
    // the snapshot also keeps every cell alive, so no address in `repeats`
    // can be reused by another object during the walk.
    void from_list(ColumnType kind) {
        PyRef list = call_method(column, "tolist");
        if (!PyList_Check(list.get())) {
            throw type_error("tolist() of column '" + name + "' did not give a list");
        }
        PyRef items = items_snapshot(list.get());
        if (static_cast<size_t>(PyTuple_GET_SIZE(items.get())) != rows) {
            throw value_error("tolist() of column '" + name + "' did not give one value per row");
        }
        const bool texts = kind == ColumnType::String;
        RepeatedObjects<TextCell> repeats(texts);
        cells.reserve(rows);
        for (size_t row = 0; row < rows; ++row) {
            if (missing(row)) {
                cells.push_back(Value::absent());
                continue;
            }
            poll_cancellation_at(row);
            PyObject* item = PyTuple_GET_ITEM(items.get(), static_cast<Py_ssize_t>(row));
            cells.push_back(texts ? keep_text(row, repeats.value_of(item, text_cell))
                                  : convert_cell(item, kind));
        }
    }

    // Item access per cell: for the narrow floats, whose str() depends on
    // the numpy scalar type that item access returns.
    void from_items(PyObject* array, ColumnType kind) {
        const Py_ssize_t length = PyObject_Length(array);
        if (length < 0) throw PyErrorAlreadySet{};
        if (static_cast<size_t>(length) != rows) {
            throw value_error("column '" + name + "' did not give one value per row");
        }
        cells.reserve(rows);
        for (size_t row = 0; row < rows; ++row) {
            if (missing(row)) {
                cells.push_back(Value::absent());
                continue;
            }
            poll_cancellation_at(row);
            PyRef item = own(PySequence_GetItem(array, static_cast<Py_ssize_t>(row)));
            cells.push_back(convert_cell(item.get(), kind));
        }
    }

    // column.to_numpy(dtype): with a filler for the missing cells when some
    // may be missing (the mask hides them again); without, the column's own
    // array when it already has the dtype.
    PyRef numbers(const char* dtype, PyObject* filler) {
        return to_numpy(column, dtype, mask ? filler : nullptr);
    }

    void read(ColumnType kind, const std::optional<std::string>& dtype) {
        const DtypeRule rule = dtype ? dtype_rule(*dtype) : DtypeRule{};
        const CellSource source = rule.source;
        // A NaN reads as missing in every kind but text.
        if (rule.missing == MissingCells::Marked ||
            (rule.missing == MissingCells::NotANumber && kind == ColumnType::String)) {
            if (source != CellSource::Objects) mark_missing();
        }
        switch (source) {
            case CellSource::Integers: {
                PyRef zero = own(PyLong_FromLong(0));
                PyRef array = numbers("int64", zero.get());
                from_buffer<int64_t>(array.get(),
                                     [kind](int64_t x) { return from_integer(x, kind); });
                return;
            }
            case CellSource::Unsigned64: {
                PyRef zero = own(PyLong_FromLong(0));
                PyRef array = numbers("uint64", zero.get());
                from_buffer<uint64_t>(
                    array.get(), [this, kind](uint64_t x) { return from_unsigned(x, kind, name); });
                return;
            }
            case CellSource::Float64:
            case CellSource::NarrowFloat: {
                PyRef nan = own(PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN()));
                if (kind != ColumnType::String) {
                    PyRef array = numbers("float64", nan.get());
                    from_buffer<double>(array.get(),
                                        [kind](double x) { return from_double(x, kind); });
                } else if (source == CellSource::Float64) {
                    // str() of a float64 scalar is the repr of the Python float.
                    from_list(kind);
                } else {
                    std::string narrow = *dtype;
                    narrow[0] = 'f';  // "Float32" -> "float32"
                    PyRef array = numbers(narrow.c_str(), nan.get());
                    from_items(array.get(), kind);
                }
                return;
            }
            case CellSource::Booleans: {
                PyRef array = numbers("bool", Py_False);
                from_buffer<uint8_t>(array.get(),
                                     [kind](uint8_t b) { return from_bool(b != 0, kind); });
                return;
            }
            case CellSource::DateTimes: {
                const auto per_day = dtype_units_per_day(*dtype);
                if (kind != ColumnType::DateTime || !per_day) break;
                read_dates(*dtype, *per_day);
                return;
            }
            case CellSource::Objects:
                break;
        }
        from_objects(kind);
    }

    // A Timestamp's date is the calendar date of its local wall time, which is
    // what the column holds once its time zone is dropped.
    void read_dates(const std::string& dtype, int64_t per_day) {
        PyRef local = PyRef::borrow(column);
        if (dtype.find(',') != std::string::npos) {
            PyRef accessor = attribute(column, "dt");
            local = own(PyObject_CallMethod(accessor.get(), "tz_localize", "O", Py_None));
        }
        PyRef stamps = call_method(local.get(), "to_numpy");
        PyRef integers = own(PyObject_CallMethod(stamps.get(), "view", "s", "int64"));
        from_buffer<int64_t>(integers.get(), [per_day](int64_t x) {
            const int64_t days = floor_div(x, per_day);
            if (days < std::numeric_limits<int32_t>::min() ||
                days > std::numeric_limits<int32_t>::max()) {
                return Value::absent();
            }
            return Value::date(static_cast<int32_t>(days));
        });
    }
};

std::string python_error_text() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef owned_type(type), owned_value(value), owned_traceback(traceback);
    if (!value) return std::string();
    PyRef text(PyObject_Str(value));
    if (!text) {
        clear_ordinary_error_or_throw();
        return std::string();
    }
    auto utf8 = utf8_of(text.get());
    return utf8 ? std::string(*utf8) : std::string();
}

// repr() of an object for a message; a failing __repr__ gives its type name.
std::string repr_text(PyObject* obj) {
    PyRef text(PyObject_Repr(obj));
    if (text) {
        if (auto utf8 = utf8_of(text.get())) return std::string(*utf8);
    } else {
        clear_ordinary_error_or_throw();
    }
    return std::string("of type '") + Py_TYPE(obj)->tp_name + "'";
}

// str(column.dtype); nullopt (no error set) when the column has no dtype
// (a frame, for a name given twice) or its str() fails.
std::optional<std::string> dtype_text(PyObject* column) {
    PyRef dtype(PyObject_GetAttrString(column, "dtype"));
    if (!dtype) {
        clear_error_of_kind_or_throw(PyExc_AttributeError);
        return std::nullopt;
    }
    PyRef text(PyObject_Str(dtype.get()));
    if (!text) {
        clear_ordinary_error_or_throw();
        return std::nullopt;
    }
    auto utf8 = utf8_of(text.get());
    return utf8 ? std::optional<std::string>(*utf8) : std::nullopt;
}

ColumnType decide_kind(const std::string& name, PyObject* key, PyObject* column_types,
                       const std::optional<std::string>& dtype, bool is_id) {
    if (column_types) {
        // A strong reference: the lookup may run a key's __eq__, which could
        // drop the value from the dict.
        PyRef given = PyRef::borrow(PyDict_GetItemWithError(column_types, key));
        if (!given && PyErr_Occurred()) throw PyErrorAlreadySet{};
        if (given) {
            if (!PyUnicode_Check(given.get())) {
                throw type_error("column_types['" + name +
                                 "']: " + cannot_convert(given.get(), "str"));
            }
            const std::string type_name = str_of(given.get());
            auto kind = column_type_from_override(type_name);
            if (!kind) {
                throw value_error("Unsupported column type '" + type_name +
                                  "' specified for column '" + name + "'");
            }
            return *kind;
        }
    }
    if (!dtype) {
        throw value_error("Could not determine type for column '" + name +
                          "'. The data may not be a valid pandas Series. If your column is named "
                          "'shape', 'index', 'columns', 'values', or 'dtype', please rename it as "
                          "these conflict with pandas DataFrame attributes.");
    }
    const auto kind = dtype_rule(*dtype).kind;
    if (!kind) {
        throw value_error("Unsupported column type '" + *dtype + "' for column '" + name +
                          "'. Supported types: int, float, bool, datetime, string/object.");
    }
    if (is_id && *kind != ColumnType::String) return ColumnType::UniqueId;
    return *kind;
}

}  // namespace

// ---------------------------------------------------------------------------
// Converters

namespace {

// The rule of each kind for a cell that is its own plain counterpart.

Value plain_f64(PyObject* cell) {
    if (cell == Py_None) return Value::absent();
    std::optional<double> x = float_of(cell);
    if (!x) {
        if (auto i = integer_of(cell).value) x = static_cast<double>(*i);
    }
    if (!x && PyUnicode_Check(cell)) {
        if (auto text = utf8_of(cell)) x = parse_float_text(*text);
    }
    if (!x || std::isnan(*x)) return Value::absent();
    return Value::float64(*x);
}

Value plain_bool(PyObject* cell) {
    if (cell == Py_None) return Value::absent();
    if (PyBool_Check(cell)) return Value::boolean(cell == Py_True);
    if (is_numpy_bool(cell)) {
        const int truth = PyObject_IsTrue(cell);
        if (truth < 0) {
            clear_ordinary_error_or_throw();
            return Value::absent();
        }
        return Value::boolean(truth == 1);
    }
    auto b = with_text_of(cell, [](std::string_view text) { return parse_bool_text(text); });
    return b ? Value::boolean(*b) : Value::absent();
}

Value plain_date(PyObject* cell) {
    if (cell == Py_None) return Value::absent();
    if (auto days = date_days(cell)) return Value::date(*days);
    if (PyUnicode_Check(cell)) {
        auto text = utf8_of(cell);
        if (!text) return Value::absent();
        if (auto days = parse_date_any_format(*text)) return Value::date(*days);
    }
    return Value::absent();
}

Value plain_cell(PyObject* cell, ColumnType kind) {
    switch (kind) {
        case ColumnType::UniqueId:
            return whole_number_cell<UniqueIdCells>(cell);
        case ColumnType::Int64:
            return whole_number_cell<Int64Cells>(cell);
        case ColumnType::Float64:
            return plain_f64(cell);
        case ColumnType::String:
            return text_of_plain(cell).value;
        case ColumnType::Boolean:
            return plain_bool(cell);
        case ColumnType::DateTime:
            return plain_date(cell);
    }
    return Value::absent();
}

}  // namespace

Value convert_cell(PyObject* cell, ColumnType kind) {
    if (is_builtin_scalar(cell)) return plain_cell(cell, kind);
    if (kind == ColumnType::String) return text_cell(cell).value;
    const Counterpart counterpart = cell_counterpart(cell);
    switch (counterpart.kind) {
        case CounterpartKind::Plain:
            return plain_cell(counterpart.object.get(), kind);
        case CounterpartKind::Null:
            return Value::absent();
        case CounterpartKind::DateTime64:
            if (kind == ColumnType::DateTime) {
                const auto days = datetime64_days(counterpart.object.get());
                return days ? Value::date(*days) : Value::absent();
            }
            break;
        case CounterpartKind::NoValue:
            break;
    }
    // As a datetime, a timedelta and a complex are: no number, and a text
    // ("2020-01-03T00:00", "5 nanoseconds", "(1+2j)") that reads as no
    // boolean.
    return Value::absent();
}

// ---------------------------------------------------------------------------
// Frames

void require_dataframe(PyObject* data, const std::string& where) {
    PyRef pandas = own(PyImport_ImportModule("pandas"));
    PyRef frame_type = attribute(pandas.get(), "DataFrame");
    const int is_frame = PyObject_IsInstance(data, frame_type.get());
    check_status(is_frame);
    if (!is_frame) throw type_error(where + ": " + cannot_convert(data, "DataFrame"));
}

std::vector<std::string> dataframe_column_names(PyObject* frame, const std::string& where) {
    PyRef columns = attribute(frame, "columns");
    if (PyUnicode_Check(columns.get())) {
        throw type_error(where + ": a str is not accepted as a list of column names");
    }
    PyRef items = items_snapshot(columns.get());
    const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(items.get(), i);
        if (!PyUnicode_Check(item)) {
            throw type_error(where + ": column name " + repr_text(item) + " at position " +
                             std::to_string(i) + ": " + cannot_convert(item, "str"));
        }
        names.push_back(str_of(item));
    }
    return names;
}

ColumnStore dataframe_to_column_store(PyObject* data, const std::vector<std::string>& id_columns,
                                      const std::vector<std::string>& selected,
                                      PyObject* column_types) {
    PyRef reset_index = attribute(data, "reset_index");
    PyRef no_args = own(PyTuple_New(0));
    PyRef kwargs = new_dict();
    dict_set(kwargs.get(), "drop", py_bool(true));
    PyRef frame = own(PyObject_Call(reset_index.get(), no_args.get(), kwargs.get()));

    const std::vector<std::string> frame_columns = dataframe_column_names(frame.get(), "data");
    const HashSet<std::string> present(frame_columns.begin(), frame_columns.end());
    // Every column is checked against this before it is read, so a frame
    // whose columns disagree in length is refused before any cell is kept.
    const Py_ssize_t frame_rows = PyObject_Length(frame.get());
    if (frame_rows < 0) throw PyErrorAlreadySet{};
    const size_t rows = static_cast<size_t>(frame_rows);

    ColumnStore store;
    for (const std::string& name : selected) {
        if (!present.contains(name)) continue;
        PyRef key(py_str(name));
        PyRef column(PyObject_GetItem(frame.get(), key.get()));
        if (!column) {
            // Only a lookup that finds no such column has this answer; any
            // other error (KeyboardInterrupt, the frame's own) is the caller's.
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw PyErrorAlreadySet{};
            throw value_error("Failed to access column '" + name + "': " + python_error_text() +
                              ". If using a reserved name like 'shape', 'index', or 'columns', "
                              "please rename your column.");
        }
        const auto dtype = dtype_text(column.get());
        const bool is_id =
            std::find(id_columns.begin(), id_columns.end(), name) != id_columns.end();
        const ColumnType kind = decide_kind(name, key.get(), column_types, dtype, is_id);
        const Py_ssize_t column_rows = PyObject_Length(column.get());
        if (column_rows < 0) throw PyErrorAlreadySet{};
        if (static_cast<size_t>(column_rows) != rows) {
            throw value_error("Column '" + name + "' has " + std::to_string(column_rows) +
                              " values, but the DataFrame has " + std::to_string(rows) + " rows");
        }

        ColumnData cells{kind, {}};
        ColumnReader{column.get(), name, rows, cells.cells, cells.unencodable_rows}.read(kind,
                                                                                         dtype);
        store.add_column(name, kind, std::move(cells));
    }
    return store;
}

}  // namespace tw::py
