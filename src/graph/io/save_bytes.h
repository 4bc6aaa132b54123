// The byte-level encoding of the save record: fixed-width little-endian
// numbers and length-prefixed UTF-8 texts, written through a buffer into a
// sink and read from a window of bytes that a source refills. No field names,
// no padding: the meaning of every byte follows from its position.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.h"

namespace tw {

static_assert(std::endian::native == std::endian::little,
              "the save record is little-endian and copied as is");

// Lists and maps reserve room for at most this many bytes of elements ahead
// of the data, however large the count the record announces.
inline constexpr uint64_t kMaxReserveBytes = 1 << 20;

template <class Container>
void reserve_announced(Container& container, uint64_t count) {
    using Element = typename Container::value_type;
    container.reserve(
        static_cast<size_t>(std::min<uint64_t>(count, kMaxReserveBytes / sizeof(Element))));
}

class RecordWriter {
  public:
    RecordWriter() : buffer_(new uint8_t[kBufferSize]) {}
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    virtual ~RecordWriter() = default;

    void u8(uint8_t v) { fixed(v); }
    void u32(uint32_t v) { fixed(v); }
    void u64(uint64_t v) { fixed(v); }
    void i64(int64_t v) { fixed(v); }
    void f64(double v) { fixed(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void text(std::string_view s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    void bytes(const void* data, size_t size);
    // Hands everything buffered so far to the sink.
    void flush();

  protected:
    // Receives the encoded bytes in order.
    virtual void drain(const uint8_t* data, size_t size) = 0;

  private:
    static constexpr size_t kBufferSize = 64 * 1024;

    template <class T>
    void fixed(T v) {
        if (used_ + sizeof(T) > kBufferSize) flush();
        std::memcpy(buffer_.get() + used_, &v, sizeof(T));
        used_ += sizeof(T);
    }

    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
};

// Collects the record in memory (for tests and small records).
class StringRecordWriter final : public RecordWriter {
  public:
    // The record so far, flushed.
    const std::string& bytes_written() {
        flush();
        return out_;
    }

  private:
    void drain(const uint8_t* data, size_t size) override {
        out_.append(reinterpret_cast<const char*>(data), size);
    }
    std::string out_;
};

class RecordReader {
  public:
    RecordReader() = default;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    virtual ~RecordReader() = default;

    uint8_t u8() { return fixed<uint8_t>(); }
    uint32_t u32() { return fixed<uint32_t>(); }
    uint64_t u64() { return fixed<uint64_t>(); }
    int64_t i64() { return fixed<int64_t>(); }
    double f64() { return fixed<double>(); }
    // A byte that must be 0 or 1.
    bool boolean();
    // The presence byte of an optional value or the tag of an edge slot.
    bool presence_tag();
    // A length-prefixed text into `out`. A long text is read in pieces as
    // its bytes arrive, each byte held once, so a length larger than the
    // data takes no more memory than the bytes that did arrive.
    void text(std::string& out);
    // A length-prefixed string value into `out`, its bytes read as text()
    // reads them but poured straight into the value's own block, which is
    // allocated only once a long text has all arrived: never two copies of
    // the text at once. A text longer than `max_size` is read past without
    // being kept (so that the data ending first is still reported as such),
    // `out` is left untouched and the answer is its length, for the caller
    // to refuse; nothing for a text that was kept.
    [[nodiscard]] std::optional<uint64_t> string_value_up_to(Value& out, uint64_t max_size);
    void bytes(void* out, size_t size);
    // Refuses any byte after the record read so far: the record marks its
    // own end, so more data is a damaged file or two files run together.
    void expect_end();

  protected:
    // Makes the next bytes available in [pos_, end_); false at the end of
    // the data.
    virtual bool refill() = 0;

    const uint8_t* pos_ = nullptr;
    const uint8_t* end_ = nullptr;

  private:
    // The `size` bytes of a text, read as they arrive: `keep(size, pour)`
    // makes room for them and calls `pour(put)`, which hands them over in
    // order through `put(const char* bytes, size_t count)`; the answer is
    // keep's. A long text is gathered in pieces before keep is called.
    template <class Keep>
    auto text_bytes(uint64_t size, Keep&& keep);
    // Hands the next `size` bytes to `put` window by window.
    template <class Put>
    void stream(uint64_t size, Put&& put);
    // Reads past `size` bytes.
    void skip(uint64_t size);

    template <class T>
    T fixed() {
        T v;
        if (static_cast<size_t>(end_ - pos_) >= sizeof(T)) {
            std::memcpy(&v, pos_, sizeof(T));
            pos_ += sizeof(T);
        } else {
            bytes(&v, sizeof(T));
        }
        return v;
    }
};

// Reads a record held in memory.
class MemoryRecordReader final : public RecordReader {
  public:
    explicit MemoryRecordReader(std::string_view bytes) {
        pos_ = reinterpret_cast<const uint8_t*>(bytes.data());
        end_ = pos_ + bytes.size();
    }

  private:
    bool refill() override { return false; }
};

// The decode error of data that ends before the record does.
[[noreturn]] void throw_short_data();

// Nothing when `text` is valid UTF-8, else what is wrong and where:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_problem(std::string_view text);

}  // namespace tw
