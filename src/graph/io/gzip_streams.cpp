#include "graph/io/gzip_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/io/interrupted_calls.h"

namespace tw {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr int kCompressionLevel = 3;
// Window bits plus 16: zlib writes and expects the gzip wrapper.
constexpr int kGzipWindowBits = 15 + 16;
// Operating system "unknown" in the gzip header.
constexpr int kUnknownOs = 255;
// The work units a chunk read or inflated counts for Ctrl-C: the check runs
// every sixteen chunks, about every megabyte, however long the text or list
// that the bytes belong to.
constexpr uint32_t kChunkWorkUnits = kWorkUnitsPerCheck / 16;

[[noreturn]] void throw_data_after_last_member() {
    throw io_error("io error: trailing data after the last gzip member");
}

}  // namespace

GzipRecordWriter::GzipRecordWriter(AtomicFileWriter& file) : file_(file), out_(kChunkSize) {
    if (deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, kGzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    // No name, no time stamp, no extra field: the header is the same bytes
    // for every save. zlib reads it when the first bytes are compressed.
    header_.os = kUnknownOs;
    if (deflateSetHeader(&stream_, &header_) != Z_OK) {
        deflateEnd(&stream_);
        throw InternalFailure("the gzip header was refused");
    }
}

GzipRecordWriter::~GzipRecordWriter() {
    deflateEnd(&stream_);
}

void GzipRecordWriter::drain(const uint8_t* data, size_t size) {
    // avail_in is 32 bits; feed very large pieces in parts.
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = piece;
        deflate_into_file(Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

void GzipRecordWriter::finish() {
    flush();
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    deflate_into_file(Z_FINISH);
}

void GzipRecordWriter::deflate_into_file(int flush) {
    while (true) {
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
        const int status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) throw InternalFailure("the gzip compressor failed");
        const size_t produced = out_.size() - stream_.avail_out;
        if (produced > 0) file_.write(out_.data(), produced);
        if (flush == Z_FINISH ? status == Z_STREAM_END
                              : stream_.avail_in == 0 && stream_.avail_out > 0) {
            return;
        }
    }
}

FileChunkInput::FileChunkInput(const std::string& path) : path_(path), buffer_(kChunkSize) {
    fd_ = retry_interrupted([&] { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd_ < 0) throw file_error(errno, path_);
}

FileChunkInput::~FileChunkInput() {
    if (fd_ >= 0) ::close(fd_);
}

std::span<const uint8_t> FileChunkInput::next() {
    const ssize_t got =
        retry_interrupted([&] { return ::read(fd_, buffer_.data(), buffer_.size()); });
    if (got < 0) throw file_error(errno, path_);
    return {buffer_.data(), static_cast<size_t>(got)};
}

bool RawRecordReader::refill() {
    poll_cancellation(kChunkWorkUnits);
    std::span<const uint8_t> chunk = head_.empty() ? input_.next() : std::exchange(head_, {});
    pos_ = chunk.data();
    end_ = chunk.data() + chunk.size();
    return !chunk.empty();
}

GzipRecordReader::GzipRecordReader(std::span<const uint8_t> head, ChunkInput& input)
    : head_(head), input_(input), out_(kChunkSize) {
    if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
    // Tells a damaged header from damaged data: zlib marks `done` once the
    // header has been read.
    inflateGetHeader(&stream_, &header_);
}

GzipRecordReader::~GzipRecordReader() {
    inflateEnd(&stream_);
}

bool GzipRecordReader::refill() {
    if (stream_done_) return false;
    poll_cancellation(kChunkWorkUnits);
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    while (stream_.avail_out > 0) {
        if (member_done_) {
            if (!start_next_member()) {
                stream_done_ = true;
                break;
            }
            member_done_ = false;
        }
        if (stream_.avail_in == 0 && !input_done_) feed();
        const int status = inflate(&stream_, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            member_done_ = true;
            continue;
        }
        if (status == Z_BUF_ERROR) {
            if (input_done_) break;  // no more input: the data ends here
            continue;
        }
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status != Z_OK) throw_damage();
    }
    pos_ = out_.data();
    end_ = stream_.next_out;
    // The input ended inside a member, before its trailer.
    if (pos_ == end_ && !stream_done_) throw_short_data();
    return pos_ != end_;
}

bool GzipRecordReader::feed() {
    // Input that inflates to little or nothing still counts.
    poll_cancellation(kChunkWorkUnits);
    const std::span<const uint8_t> chunk = head_.empty() ? input_.next() : std::exchange(head_, {});
    input_done_ = chunk.empty();
    stream_.next_in = const_cast<Bytef*>(chunk.data());
    stream_.avail_in = static_cast<uInt>(chunk.size());
    return !input_done_;
}

bool GzipRecordReader::start_next_member() {
    if (stream_.avail_in == 0 && !feed()) return false;
    if (stream_.next_in[0] != kGzipMagic[0]) throw_data_after_last_member();
    if (stream_.avail_in == 1) {
        // The magic's second byte opens the next chunk, which replaces this
        // one: the first byte is kept aside and inflated first.
        carried_ = stream_.next_in[0];
        const std::span<const uint8_t> chunk = input_.next();
        if (chunk.empty() || chunk[0] != kGzipMagic[1]) throw_data_after_last_member();
        head_ = chunk;
        stream_.next_in = &carried_;
    } else if (stream_.next_in[1] != kGzipMagic[1]) {
        throw_data_after_last_member();
    }
    if (inflateReset(&stream_) != Z_OK) throw InternalFailure("the gzip decompressor failed");
    inflateGetHeader(&stream_, &header_);
    return true;
}

void GzipRecordReader::throw_damage() const {
    const std::string_view message = stream_.msg ? stream_.msg : "";
    if (header_.done == 0) throw io_error("io error: invalid gzip header");
    if (message == "incorrect data check" || message == "incorrect length check") {
        throw io_error("io error: corrupt gzip stream does not have a matching checksum");
    }
    throw io_error("io error: corrupt deflate stream");
}

}  // namespace tw
