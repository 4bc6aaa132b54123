// Streaming gzip in both directions for the save file: a record writer that
// compresses into a file as it goes, and record readers over the chunks of a
// file or a byte string, compressed (in one gzip member or several) or raw.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/io/atomic_file.h"
#include "graph/io/save_bytes.h"

namespace tw {

// The first two bytes of every gzip member.
inline constexpr uint8_t kGzipMagic[2] = {0x1F, 0x8B};

// One gzip member: the fixed header 1F 8B 08 00 00000000 00 FF, DEFLATE data
// at level 3, and the CRC-32 and length trailer.
class GzipRecordWriter final : public RecordWriter {
  public:
    explicit GzipRecordWriter(AtomicFileWriter& file);
    ~GzipRecordWriter() override;
    // Compresses what is left and writes the trailer.
    void finish();

  private:
    void drain(const uint8_t* data, size_t size) override;
    void deflate_into_file(int flush);

    AtomicFileWriter& file_;
    z_stream stream_{};
    gz_header header_{};
    std::vector<uint8_t> out_;
};

// A source of bytes in chunks; an empty chunk marks the end.
class ChunkInput {
  public:
    virtual ~ChunkInput() = default;
    // Valid until the next call.
    virtual std::span<const uint8_t> next() = 0;
};

class FileChunkInput final : public ChunkInput {
  public:
    // Opens `path` read-only; a FileError with the operating system's text
    // when it cannot (or, later, cannot read it).
    explicit FileChunkInput(const std::string& path);
    ~FileChunkInput() override;
    std::span<const uint8_t> next() override;

  private:
    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
};

class MemoryChunkInput final : public ChunkInput {
  public:
    explicit MemoryChunkInput(std::string_view bytes)
        : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
    // In pieces the decompressor's 32-bit counters can take.
    std::span<const uint8_t> next() override {
        const std::span<const uint8_t> piece =
            bytes_.first(std::min<size_t>(bytes_.size(), 1u << 30));
        bytes_ = bytes_.subspan(piece.size());
        return piece;
    }

  private:
    std::span<const uint8_t> bytes_;
};

// Reads the chunks as they are: a record that was saved without compression.
class RawRecordReader final : public RecordReader {
  public:
    // `head`: bytes already taken from `input`, read first.
    RawRecordReader(std::span<const uint8_t> head, ChunkInput& input)
        : head_(head), input_(input) {}

  private:
    bool refill() override;

    std::span<const uint8_t> head_;
    ChunkInput& input_;
};

// Decompresses the gzip members of the chunks one after another as one
// stream, as a file written in several members (concatenated or compressed
// in parallel) holds the record. Damage reads as an IO error "io error: {}"
// with "invalid gzip header", "corrupt deflate stream", "corrupt gzip stream
// does not have a matching checksum", or "trailing data after the last gzip
// member" for bytes after a member that do not start another; input that
// ends inside a member is short data.
class GzipRecordReader final : public RecordReader {
  public:
    GzipRecordReader(std::span<const uint8_t> head, ChunkInput& input);
    ~GzipRecordReader() override;

  private:
    bool refill() override;
    // Hands the decompressor the next chunk; false at the end of the input.
    bool feed();
    // Past a member's trailer: false when the input ends there, else the
    // decompressor is set for the member that the next bytes start.
    bool start_next_member();
    [[noreturn]] void throw_damage() const;

    std::span<const uint8_t> head_;
    ChunkInput& input_;
    z_stream stream_{};
    gz_header header_{};
    std::vector<uint8_t> out_;
    // The first byte of a member's magic when a chunk ended right after it.
    uint8_t carried_ = 0;
    bool input_done_ = false;
    bool member_done_ = false;
    bool stream_done_ = false;
};

}  // namespace tw
