#include "python/convert/cypher_results.h"

#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/execute/list_text.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/convert/values.h"
#include "python/dict_items.h"

namespace tw::py {
namespace {

// A list or tuple of scalars as list text; nullopt when an item has no value
// form. The items count as work that Ctrl-C can stop: a list of millions
// takes seconds.
std::optional<Value> sequence_to_list_text(PyObject* sequence) {
    PyRef items = items_snapshot(sequence);
    const auto n = static_cast<size_t>(PyTuple_GET_SIZE(items.get()));
    std::vector<Value> values;
    values.reserve(n);
    const bool all_converted = for_each_index_counted(n, [&](uint64_t i) {
        PyObject* item = PyTuple_GET_ITEM(items.get(), static_cast<Py_ssize_t>(i));
        if (PyList_Check(item) || PyTuple_Check(item)) return false;
        std::optional<Value> value = py_to_value(item, kStrictValues);
        if (!value) return false;
        values.push_back(std::move(*value));
        return true;
    });
    if (!all_converted) return std::nullopt;
    return cypher::write_list_text(values);
}

// json.loads makes each integer with int(), which refuses one of more digits
// than sys.get_int_max_str_digits() allows (never fewer than 640) with a plain
// ValueError. Such a text reads as no list either, but a plain ValueError can
// as well be a signal handler's. So a text with so long a run of digits is read
// with this int() of our own, which keeps each refusal it raises in the list
// `self`, to be told apart by identity.
PyObject* json_int(PyObject* self, PyObject* digits) {
    PyObject* number = PyLong_FromUnicodeObject(digits, 10);
    if (number || !PyErr_ExceptionMatches(PyExc_ValueError)) return number;
    PyObject *type = nullptr, *refusal = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &refusal, &traceback);
    PyErr_NormalizeException(&type, &refusal, &traceback);
    if (PyList_Append(self, refusal) < 0) {
        Py_XDECREF(type);
        Py_XDECREF(refusal);
        Py_XDECREF(traceback);
        return nullptr;
    }
    PyErr_Restore(type, refusal, traceback);
    return nullptr;
}

PyMethodDef json_int_def = {"json_int", &json_int, METH_O, nullptr};

constexpr size_t kFewestDigitsRefused = 641;

bool has_digit_run(std::string_view text, size_t length) {
    size_t run = 0;
    for (const char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= length) return true;
    }
    return false;
}

// Reads list and object texts back as Python lists and dicts through
// json.loads, imported on first need and held for one conversion.
class JsonLists {
  public:
    // The list or dict `text` reads as, or `text` itself as a str when
    // json cannot read it.
    PyObject* read(std::string_view text) {
        if (!loads_) {
            PyRef json = own(PyImport_ImportModule("json"));
            loads_ = own(PyObject_GetAttrString(json.get(), "loads"));
            decode_error_ = own(PyObject_GetAttrString(json.get(), "JSONDecodeError"));
        }
        PyRef str = own(py_str(text));
        PyObject* parsed = has_digit_run(text, kFewestDigitsRefused)
                               ? loads_with_own_int(str.get())
                               : PyObject_CallOneArg(loads_.get(), str.get());
        if (parsed) return parsed;
        // Only a decode error, nesting past the recursion limit or a number
        // too long for int() says the text is no list. Anything else, such as
        // what a signal handler raised during the call (a ValueError too,
        // perhaps), is the caller's.
        if (!PyErr_ExceptionMatches(decode_error_.get()) &&
            !PyErr_ExceptionMatches(PyExc_RecursionError) && !raised_int_refusal()) {
            throw PyErrorAlreadySet{};
        }
        PyErr_Clear();
        return str.release();
    }

  private:
    PyObject* loads_with_own_int(PyObject* str) {
        int_refusals_ = new_list(0);
        PyRef parse_int = own(PyCFunction_New(&json_int_def, int_refusals_.get()));
        PyRef args = own(PyTuple_Pack(1, str));
        PyRef kwargs = own(PyDict_New());
        check_status(PyDict_SetItemString(kwargs.get(), "parse_int", parse_int.get()));
        return PyObject_Call(loads_.get(), args.get(), kwargs.get());
    }

    // Whether the error set is the very refusal json_int raised.
    bool raised_int_refusal() {
        if (!int_refusals_ || PyList_GET_SIZE(int_refusals_.get()) == 0) return false;
        PyObject *type = nullptr, *error = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &error, &traceback);
        PyErr_NormalizeException(&type, &error, &traceback);
        const bool same = error == PyList_GET_ITEM(int_refusals_.get(), 0);
        PyErr_Restore(type, error, traceback);
        return same;
    }

    PyRef loads_;
    PyRef decode_error_;
    PyRef int_refusals_;
};

// A text of list shape comes back as the list it reads as, an object text
// (a node taken from nodes(p)) as its dict.
PyObject* cypher_value_to_py(const Value& value, JsonLists& json) {
    if (value.kind() == ValueKind::String) {
        const std::string_view text = value.as_string();
        if (value.is_object_text() ||
            (!text.empty() && text.front() == '[' && text.back() == ']')) {
            return json.read(text);
        }
    }
    return check(value_to_py(value));
}

// Columns of one number kind (or all booleans) go to pandas as one typed
// numpy array, built in one pass: the dtype pandas would infer from the
// list of Python objects, without making the objects.
class TypedArrays {
  public:
    // The column as an array, or null when its values are of mixed or other
    // kinds (or there are none).
    PyRef column(const std::vector<Value>& cells) {
        if (cells.empty()) return PyRef();
        const ValueKind first = cells[0].kind();
        const bool integer = first == ValueKind::Int64 || first == ValueKind::UniqueId;
        if (!integer && first != ValueKind::Float64 && first != ValueKind::Boolean) return PyRef();
        for (const Value& cell : cells) {
            const ValueKind kind = cell.kind();
            const bool same =
                integer ? kind == ValueKind::Int64 || kind == ValueKind::UniqueId : kind == first;
            if (!same) return PyRef();
        }
        if (integer) {
            return fill<int64_t>(cells, "int64", [](const Value& v) { return integer_of(v); });
        }
        if (first == ValueKind::Float64) {
            return fill<double>(cells, "float64", [](const Value& v) { return v.as_float64(); });
        }
        return fill<uint8_t>(cells, "bool",
                             [](const Value& v) { return static_cast<uint8_t>(v.as_bool()); });
    }

  private:
    template <class T, class Read>
    PyRef fill(const std::vector<Value>& cells, const char* dtype, Read read) {
        if (!empty_) {
            PyRef numpy = own(PyImport_ImportModule("numpy"));
            empty_ = own(PyObject_GetAttrString(numpy.get(), "empty"));
        }
        const size_t rows = cells.size();
        PyRef array =
            own(PyObject_CallFunction(empty_.get(), "ns", static_cast<Py_ssize_t>(rows), dtype));
        Py_buffer view;
        check_status(PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS));
        T* out = static_cast<T*>(view.buf);
        for (size_t r = 0; r < rows; ++r) out[r] = read(cells[r]);
        PyBuffer_Release(&view);
        return array;
    }

    PyRef empty_;
};

}  // namespace

TextMap<Value> cypher_params(PyObject* params) {
    TextMap<Value> out;
    if (!params) return out;
    // A snapshot, so that a value whose conversion changes the dict cannot
    // disturb the walk.
    for (const DictItem& item : dict_items_snapshot(params)) {
        PyObject* key = item.key.get();
        PyObject* value = item.value.get();
        if (!PyUnicode_Check(key)) raise(PyExc_TypeError, cannot_convert(key, "str"));
        const std::string name = str_of(key);
        std::optional<Value> converted;
        const PyRef plain = seen_through(value);
        if (PyList_Check(plain.get()) || PyTuple_Check(plain.get())) {
            converted = sequence_to_list_text(plain.get());
        } else {
            converted = py_to_value(value, kStrictValues);
        }
        if (!converted) {
            raise(PyExc_TypeError,
                  "Cypher parameter '" + name + "': " + cannot_convert(value, "Cypher value"));
        }
        out.insert_or_assign(name, std::move(*converted));
    }
    return out;
}

PyObject* query_result_to_py(const cypher::QueryResult& result) {
    JsonLists json;
    std::vector<PyRef> keys;
    for (const std::string& column : result.columns) keys.push_back(own(py_str(column)));
    return counted_list(result.row_count(),
                        [&](size_t r) {
                            PyRef dict = new_dict();
                            for (size_t c = 0; c < keys.size(); ++c) {
                                dict_set(dict.get(), keys[c].get(),
                                         cypher_value_to_py(result.at(r, c), json));
                            }
                            return dict.release();
                        })
        .release();
}

PyObject* mutating_result_to_py(const cypher::QueryResult& result, const MutationStats& stats) {
    PyRef dict = new_dict();
    if (result.row_count() > 0) dict_set(dict.get(), "rows", query_result_to_py(result));
    dict_set(dict.get(), "stats", mutation_stats_to_py(stats));
    return dict.release();
}

PyObject* query_result_to_dataframe(const cypher::QueryResult& result) {
    JsonLists json;
    PyRef data = new_dict();
    PyRef columns = new_list(0);
    TypedArrays arrays;
    const size_t rows = result.row_count();
    for (size_t c = 0; c < result.columns.size(); ++c) {
        PyRef cells = arrays.column(result.cells[c]);
        if (!cells) {
            cells = counted_list(
                rows, [&](size_t r) { return cypher_value_to_py(result.at(r, c), json); });
        }
        PyRef name = own(py_str(result.columns[c]));
        check_status(PyDict_SetItem(data.get(), name.get(), cells.get()));
        check_status(PyList_Append(columns.get(), name.get()));
    }
    PyRef pandas = own(PyImport_ImportModule("pandas"));
    PyRef frame_type = own(PyObject_GetAttrString(pandas.get(), "DataFrame"));
    PyRef keywords = new_dict();
    check_status(PyDict_SetItemString(keywords.get(), "columns", columns.get()));
    PyRef args = own(rows > 0 ? PyTuple_Pack(1, data.get()) : PyTuple_New(0));
    return check(PyObject_Call(frame_type.get(), args.get(), keywords.get()));
}

PyObject* mutation_stats_to_py(const std::optional<MutationStats>& stats) {
    if (!stats) Py_RETURN_NONE;
    PyRef dict = new_dict();
    dict_set(dict.get(), "nodes_created", py_u64(stats->nodes_created));
    dict_set(dict.get(), "relationships_created", py_u64(stats->relationships_created));
    dict_set(dict.get(), "properties_set", py_u64(stats->properties_set));
    dict_set(dict.get(), "nodes_deleted", py_u64(stats->nodes_deleted));
    dict_set(dict.get(), "relationships_deleted", py_u64(stats->relationships_deleted));
    dict_set(dict.get(), "properties_removed", py_u64(stats->properties_removed));
    return dict.release();
}

}  // namespace tw::py
