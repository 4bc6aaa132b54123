// Replacing a file only once its new content is complete. The bytes go to a
// temporary file in the target's directory, which is flushed, closed and then
// renamed over the target; on any failure (or when the writer is destroyed
// without `commit`) the temporary file is removed and the old file stays.
//
// Only a regular file (or nothing) is ever replaced. A symbolic link is
// followed: the temporary file sits beside the file it finally names and
// replaces that, so the link stays a link. Anything else at the path (a
// directory, a FIFO, a device, a socket) is refused and left alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "datatypes/errors.h"

namespace tw {

// The operating system's text for `errno_value`, as users see it in IOError:
// "No such file or directory (os error 2)".
std::string os_error_text(int errno_value);

// The failure `errno_value` on `path`, with the text `prefix` + os_error_text.
FileError file_error(int errno_value, const std::string& path, std::string_view prefix = {});

class AtomicFileWriter {
  public:
    // Creates the temporary file; throws a FileError with the operating
    // system's text when the target's directory cannot take it, the target
    // is a directory or the target exists and may not be written, and one
    // refusing to replace anything else that is not a regular file.
    explicit AtomicFileWriter(std::string path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Throws a FileError "io error: {os text}" when the bytes cannot be written.
    void write(const void* data, size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }

    // Flushes and closes the temporary file, so that only the rename is
    // left; throws a FileError (and removes the temporary file) on failure.
    void close();
    // close() unless done, then renames the temporary file over the target;
    // throws a FileError with the operating system's text on failure.
    void commit();

    // As the caller named it.
    const std::string& path() const noexcept { return path_; }

  private:
    [[noreturn]] void fail(int errno_value, std::string_view prefix = {});
    void discard() noexcept;

    std::string path_;
    // The file that is replaced: path_ with its symbolic links followed.
    std::string target_;
    std::string temporary_path_;
    int fd_ = -1;
};

// Whether writers on `first` and on `second` would replace one and the same
// file, each being the path with the symbolic links of its last component
// followed as the writer follows them: the same device and inode when both
// exist (hard links included), else the same path once the directory is
// resolved (links to a file not yet there). Throws as the writer would when
// a link cannot be followed.
bool same_replaced_file(const std::string& first, const std::string& second);

// Writes `text` as the whole new content of `path`, atomically as above.
void write_file_atomically(const std::string& path, std::string_view text);

}  // namespace tw
