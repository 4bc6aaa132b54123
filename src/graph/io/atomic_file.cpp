#include "graph/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datatypes/errors.h"

namespace tw {

std::string os_error_text(int errno_value) {
    return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) +
           ")";
}

namespace {

[[noreturn]] void throw_os_error(int errno_value, const char* prefix = "") {
    throw io_error(prefix + os_error_text(errno_value));
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
    struct stat target {};
    if (::stat(path_.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) throw_os_error(EISDIR);
        // A rename would replace a file its owner made read-only; refuse as
        // opening it for writing would.
        if (::access(path_.c_str(), W_OK) != 0) throw_os_error(errno);
    }
    // mkstemp picks a name no other writer holds; the file sits beside the
    // target so the final rename stays within one file system.
    temporary_path_ = path_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(temporary_path_.data());
    if (fd_ < 0) {
        const int error = errno;
        // Report what opening the target itself would say (a missing
        // directory, a read-only directory) rather than the temporary name.
        throw_os_error(error);
    }
    // mkstemp creates the file 0600; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno, "io error: ");
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void AtomicFileWriter::commit() {
    if (::fsync(fd_) != 0 && errno != EINVAL) throw_os_error(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_path_.c_str());
        temporary_path_.clear();
        throw_os_error(error);
    }
    if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_path_.c_str());
        temporary_path_.clear();
        throw_os_error(error);
    }
    temporary_path_.clear();
}

void AtomicFileWriter::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
}

void write_file_atomically(const std::string& path, std::string_view text) {
    AtomicFileWriter writer(path);
    writer.write(text);
    writer.commit();
}

}  // namespace tw
