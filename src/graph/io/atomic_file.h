// Replacing a file only once its new content is complete. The bytes go to a
// temporary file in the target's directory, which is flushed, closed and then
// renamed over the target; on any failure (or when the writer is destroyed
// without `commit`) the temporary file is removed and the old file stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// The operating system's text for `errno_value`, as users see it in IOError:
// "No such file or directory (os error 2)".
std::string os_error_text(int errno_value);

class AtomicFileWriter {
  public:
    // Creates the temporary file; throws an IO error with the operating
    // system's text when the target's directory cannot take it, the target
    // is a directory or the target exists and may not be written.
    explicit AtomicFileWriter(std::string path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Throws an IO error "io error: {os text}" when the bytes cannot be written.
    void write(const void* data, size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }

    // Flushes and closes the temporary file and renames it over the target;
    // throws an IO error with the operating system's text on failure.
    void commit();

    const std::string& path() const noexcept { return path_; }

  private:
    void discard() noexcept;

    std::string path_;
    std::string temporary_path_;
    int fd_ = -1;
};

// Writes `text` as the whole new content of `path`, atomically as above.
void write_file_atomically(const std::string& path, std::string_view text);

}  // namespace tw
