#include "graph/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graph/io/interrupted_calls.h"

namespace tw {

std::string os_error_text(int errno_value) {
    return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) +
           ")";
}

FileError file_error(int errno_value, const std::string& path, std::string_view prefix) {
    return FileError(errno_value, path, std::string(prefix) + os_error_text(errno_value));
}

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

// `path` with a symbolic link in its last component followed until it names
// something else or nothing (a dangling link's target is where the new file
// goes, as opening the link for writing would create it there).
std::string follow_links(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat info {};
        if (retry_interrupted([&] { return ::lstat(current.c_str(), &info); }) != 0) {
            if (errno == ENOENT) return current;
            throw file_error(errno, path);
        }
        if (!S_ISLNK(info.st_mode)) return current;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = retry_interrupted(
            [&] { return ::readlink(current.c_str(), link.data(), link.size()); });
        if (length <= 0) throw file_error(length < 0 ? errno : EINVAL, path);
        // A link that grew since lstat is read again on the next hop.
        if (static_cast<size_t>(length) == link.size()) continue;
        link.resize(static_cast<size_t>(length));
        const size_t slash = current.rfind('/');
        if (link.front() == '/' || slash == std::string::npos) {
            current = std::move(link);
        } else {
            current = current.substr(0, slash + 1) + link;
        }
    }
    throw file_error(ELOOP, path);
}

// `path` with its directory resolved to the absolute path without links,
// where it can be; as given, made lexically normal, where it cannot (the
// writer then fails to create its temporary file there anyway).
std::string resolved_place(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) == nullptr) {
        return std::filesystem::path(path).lexically_normal().string();
    }
    std::string place(resolved);
    if (place.back() != '/') place += '/';
    return place + name;
}

}  // namespace

bool same_replaced_file(const std::string& first, const std::string& second) {
    const std::string first_target = follow_links(first);
    const std::string second_target = follow_links(second);
    struct stat first_info {};
    struct stat second_info {};
    if (retry_interrupted([&] { return ::stat(first_target.c_str(), &first_info); }) == 0 &&
        retry_interrupted([&] { return ::stat(second_target.c_str(), &second_info); }) == 0) {
        return first_info.st_dev == second_info.st_dev && first_info.st_ino == second_info.st_ino;
    }
    return resolved_place(first_target) == resolved_place(second_target);
}

AtomicFileWriter::AtomicFileWriter(std::string path)
    : path_(std::move(path)), target_(follow_links(path_)) {
    struct stat target {};
    if (retry_interrupted([&] { return ::stat(target_.c_str(), &target); }) == 0) {
        if (S_ISDIR(target.st_mode)) fail(EISDIR);
        // Renaming over a device node, a FIFO or a socket would replace it
        // with a regular file rather than write to it.
        if (!S_ISREG(target.st_mode)) {
            throw FileError(EINVAL, path_, "Refusing to replace what is not a regular file");
        }
        // A rename would replace a file its owner made read-only; refuse as
        // opening it for writing would.
        if (retry_interrupted([&] { return ::access(target_.c_str(), W_OK); }) != 0) {
            fail(errno);
        }
    }
    // mkstemp picks a name no other writer holds; the file sits beside the
    // target so the final rename stays within one file system. A failure is
    // reported as opening the target itself would (a missing directory, a
    // read-only directory), under the caller's name rather than the
    // temporary one.
    temporary_path_ = target_ + ".tmp-XXXXXX";
    fd_ = retry_interrupted([&] { return ::mkstemp(temporary_path_.data()); });
    if (fd_ < 0) {
        const int error = errno;
        temporary_path_.clear();
        fail(error);
    }
    // mkstemp creates the file 0600; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::fail(int errno_value, std::string_view prefix) {
    discard();
    throw file_error(errno_value, path_, prefix);
}

void AtomicFileWriter::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = retry_interrupted([&] { return ::write(fd_, bytes, size); });
        if (written < 0) fail(errno, "io error: ");
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void AtomicFileWriter::close() {
    if (fd_ < 0) return;
    if (retry_interrupted([&] { return ::fsync(fd_); }) != 0 && errno != EINVAL) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    // Never taken up again: the descriptor is gone after EINTR too (and its
    // data on disk already, after fsync).
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void AtomicFileWriter::commit() {
    close();
    if (retry_interrupted([&] { return ::rename(temporary_path_.c_str(), target_.c_str()); }) !=
        0) {
        fail(errno);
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
