// Failures that the engine reports to its callers.
//
// `Error` is an expected failure with a message text that the Python layer
// raises as the named built-in exception. `InternalFailure` is an unmet
// internal expectation (a bug): the Python layer raises it as the module's
// internal-failure exception, which ordinary `except Exception` does not catch.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tw {

enum class ErrorKind { Value, Key, Type, Runtime, IO, Overflow };

class Error : public std::runtime_error {
  public:
    Error(ErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind), message_(message) {}
    ErrorKind kind() const noexcept { return kind_; }
    // The whole text, NUL characters included; what() ends at the first one.
    const std::string& message() const noexcept { return message_; }

  private:
    ErrorKind kind_;
    std::string message_;
};

inline Error value_error(const std::string& message) {
    return Error(ErrorKind::Value, message);
}
inline Error key_error(const std::string& message) {
    return Error(ErrorKind::Key, message);
}
inline Error type_error(const std::string& message) {
    return Error(ErrorKind::Type, message);
}
inline Error runtime_error(const std::string& message) {
    return Error(ErrorKind::Runtime, message);
}
inline Error io_error(const std::string& message) {
    return Error(ErrorKind::IO, message);
}

// An operating-system failure on a file, with the errno the system gave and
// the path as the caller named it, so that callers can tell a missing file
// from a refused one without reading the text.
class FileError : public Error {
  public:
    FileError(int errno_value, std::string path, const std::string& message)
        : Error(ErrorKind::IO, message), errno_value_(errno_value), path_(std::move(path)) {}
    int errno_value() const noexcept { return errno_value_; }
    const std::string& path() const noexcept { return path_; }

  private:
    int errno_value_;
    std::string path_;
};

class InternalFailure : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Raises InternalFailure when an index that came from outside the engine's
// own invariants does not name an element.
inline void check_index(size_t index, size_t size, const char* what) {
    if (index >= size) {
        throw InternalFailure(std::string(what) + ": index " + std::to_string(index) +
                              " out of range for length " + std::to_string(size));
    }
}

}  // namespace tw
