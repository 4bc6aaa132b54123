/*
 * Binds fast-call arguments to a parameter table parsed from a text signature, and turns C++
 * exceptions that escape a guarded call into Python exceptions. ParamTable::parse runs once per
 * method, and bind_arguments then fills one borrowed slot per parameter, raising TypeError with
 * texts like the interpreter's own. translate_current_exception must run inside a catch handler,
 * because it rethrows the current exception to learn its type, and each of its branches leaves a
 * Python error set. Every raise path sets the error and then throws PyErrorAlreadySet, which
 * guarded turns into a nullptr return.
 */
#include "python/frame.h"

#include <new>
#include <stdexcept>

#include "datatypes/errors.h"
#include "datatypes/forced_unwind.h"
#include "python/module_state.h"

namespace tw::py {
namespace {

// Sets the exception with the whole text: a NUL in user text does not cut
// the message short, and a byte sequence that is not UTF-8 (user text cut
// somewhere on its way here) shows as U+FFFD instead of replacing the error
// with a UnicodeDecodeError.
void set_error_text(PyObject* exception_type, std::string_view text) {
    PyRef message(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (!message) return;  // the interpreter's MemoryError stays set
    PyErr_SetObject(exception_type, message.get());
}

}  // namespace

// Throws even when decoding the message failed: the MemoryError left set then becomes the call's
// exception.
void raise(PyObject* exception_type, const std::string& message) {
    set_error_text(exception_type, message);
    throw PyErrorAlreadySet{};
}

// Strips one outer pair of parentheses, splits at commas and trims spaces; "$self" and empty items
// are skipped, and a "*" makes every later parameter keyword-only. An "=" marks a parameter
// optional, and its default text is dropped. Example: "(query, *, to_df=False)" gives query
// (positional, required) and to_df (keyword-only, optional), with positional_count 1 and
// required_positional 1.
ParamTable ParamTable::parse(std::string qualified_name, std::string_view signature) {
    ParamTable table;
    table.qualified_name = std::move(qualified_name);
    if (!signature.empty() && signature.front() == '(') signature.remove_prefix(1);
    if (!signature.empty() && signature.back() == ')') signature.remove_suffix(1);
    bool keyword_only = false;
    while (!signature.empty()) {
        size_t comma = signature.find(',');
        std::string_view item = signature.substr(0, comma);
        signature =
            comma == std::string_view::npos ? std::string_view{} : signature.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (item.empty() || item == "$self") continue;
        if (item == "*") {
            keyword_only = true;
            continue;
        }
        Param param;
        size_t eq = item.find('=');
        param.name = std::string(item.substr(0, eq));
        param.required = eq == std::string_view::npos;
        param.keyword_only = keyword_only;
        // Positional parameters all come before the "*", so the first positional_count entries of
        // params line up with args[0..nargs).
        if (!keyword_only) {
            ++table.positional_count;
            if (param.required) ++table.required_positional;
        }
        table.params.push_back(std::move(param));
    }
    return table;
}

namespace {

// Joins the names as the interpreter's messages do: ['a','b'] gives 'a' and 'b', and ['a','b','c']
// gives 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() == 2) {
                text += " and ";
            } else {
                text += i + 1 == names.size() ? ", and " : ", ";
            }
        }
        text += '\'' + names[i] + '\'';
    }
    return text;
}

// Example: "X() missing 2 required positional arguments: 'a' and 'b'".
[[noreturn]] void raise_missing(const ParamTable& table, const std::vector<std::string>& names,
                                const char* kind) {
    raise(PyExc_TypeError,
          table.qualified_name + " missing " + std::to_string(names.size()) + " required " + kind +
              (names.size() == 1 ? " argument" : " arguments") + ": " + quoted_list(names));
}

}  // namespace

void bind_arguments(const ParamTable& table, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** bound) {
    const size_t given = static_cast<size_t>(nargs);
    // Too many positionals are reported before any keyword is looked at. A table with no optional
    // positional reads "takes N", any other reads "takes from R to N".
    if (given > table.positional_count) {
        const char* verb = given == 1 ? "was" : "were";
        if (table.required_positional == table.positional_count) {
            raise(PyExc_TypeError,
                  table.qualified_name + " takes " + std::to_string(table.positional_count) +
                      " positional arguments but " + std::to_string(given) + " " + verb + " given");
        }
        raise(PyExc_TypeError,
              table.qualified_name + " takes from " + std::to_string(table.required_positional) +
                  " to " + std::to_string(table.positional_count) + " positional arguments but " +
                  std::to_string(given) + " " + verb + " given");
    }
    // `bound` must hold params.size() entries; nullptr marks an absent argument and lets the check
    // below detect a second value.
    for (size_t i = 0; i < table.params.size(); ++i) bound[i] = nullptr;
    for (size_t i = 0; i < given; ++i) bound[i] = args[i];

    // In a vectorcall the keyword values follow the positional ones in args, hence args[nargs + k]
    // below.
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t length = 0;
        // A key with no UTF-8 form (a lone surrogate) leaves the interpreter's error set, and that
        // error propagates.
        const char* utf8 = PyUnicode_AsUTF8AndSize(key, &length);
        if (!utf8) throw PyErrorAlreadySet{};
        const std::string_view name(utf8, static_cast<size_t>(length));
        // params.size() stands for "no such parameter" after the linear search.
        size_t slot = table.params.size();
        for (size_t i = 0; i < table.params.size(); ++i) {
            if (table.params[i].name == name) {
                slot = i;
                break;
            }
        }
        if (slot == table.params.size()) {
            raise(PyExc_TypeError, table.qualified_name + " got an unexpected keyword argument '" +
                                       std::string(name) + "'");
        }
        // Catches a keyword naming a parameter already filled positionally or by an earlier
        // keyword.
        if (bound[slot]) {
            raise(PyExc_TypeError, table.qualified_name + " got multiple values for argument '" +
                                       std::string(name) + "'");
        }
        bound[slot] = args[nargs + k];
    }

    // All the missing names are gathered first, so the message lists every one; positional ones
    // are reported before keyword ones, and only one error is raised.
    std::vector<std::string> missing_positional;
    std::vector<std::string> missing_keyword;
    for (size_t i = 0; i < table.params.size(); ++i) {
        const Param& p = table.params[i];
        if (p.required && !bound[i]) {
            (p.keyword_only ? missing_keyword : missing_positional).push_back(p.name);
        }
    }
    if (!missing_positional.empty()) raise_missing(table, missing_positional, "positional");
    if (!missing_keyword.empty()) raise_missing(table, missing_keyword, "keyword");
}

namespace {

constexpr const char* kFallbackFailureText = "internal failure without a message";

// Sets the module's internal_failure exception without throwing; a null or empty message gets the
// fallback text.
void raise_internal_failure(const char* message) {
    set_error_text(module_state().internal_failure,
                   message && *message ? message : kFallbackFailureText);
}

// The trailing return covers a value outside the enum's cases.
PyObject* exception_for(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Value:
            return PyExc_ValueError;
        case ErrorKind::Key:
            return PyExc_KeyError;
        case ErrorKind::Type:
            return PyExc_TypeError;
        case ErrorKind::Runtime:
            return PyExc_RuntimeError;
        case ErrorKind::IO:
            return PyExc_OSError;
        case ErrorKind::Overflow:
            return PyExc_OverflowError;
    }
    return PyExc_RuntimeError;
}

// The OSError subclass the errno calls for (FileNotFoundError,
// PermissionError, ...), as the interpreter's own file functions raise it,
// with errno, filename and strerror set; strerror keeps the engine's text.
void raise_file_error(const FileError& e) {
    const std::string& text = e.message();
    PyRef message(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    PyRef filename(PyUnicode_DecodeFSDefaultAndSize(e.path().data(),
                                                    static_cast<Py_ssize_t>(e.path().size())));
    if (!message || !filename) return;  // the interpreter's error stays set
    PyRef error(PyObject_CallFunction(PyExc_OSError, "iOO", e.errno_value(), message.get(),
                                      filename.get()));
    if (!error) return;
    // Raised with the instance's own type, so the subclass that OSError's constructor picked for
    // the errno is kept.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

}  // namespace

// Handlers run on the main thread only, which the interpreter never ends at
// exit: no thread is ended inside the engine's noexcept checks.
bool signal_raised(void*) {
    // A nonzero result means a handler raised; its exception stays set for the Cancelled branch
    // below.
    return PyErr_CheckSignals() != 0;
}

// Rethrows the exception being handled and dispatches on its type; handlers are tried in order, so
// bad_alloc is caught before the broader std::exception.
void translate_current_exception() {
    try {
        throw;
    } catch (const PyErrorAlreadySet&) {
        // A nullptr return with no exception set would be an error of its own in the interpreter,
        // so one is supplied.
        if (!PyErr_Occurred())
            raise_internal_failure("a Python error was expected but none is set");
    } catch (const FileError& e) {
        raise_file_error(e);
    } catch (const Cancelled&) {
        // The signal handler's exception is set; KeyboardInterrupt when a
        // check stopped the work without one.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const Error& e) {
        set_error_text(exception_for(e.kind()), e.message());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_internal_failure(e.what());
    } catch (...) {
        // A forced unwind is rethrown here and keeps unwinding the thread; only an unknown
        // exception reaches the next line.
        rethrow_forced_unwind();
        raise_internal_failure(nullptr);
    }
}

}  // namespace tw::py
