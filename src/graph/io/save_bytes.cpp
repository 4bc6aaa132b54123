#include "graph/io/save_bytes.h"

#include <memory>
#include <vector>

#include "datatypes/errors.h"

namespace tw {

void RecordWriter::bytes(const void* data, size_t size) {
    const auto* from = static_cast<const uint8_t*>(data);
    if (size >= kBufferSize) {
        flush();
        drain(from, size);
        return;
    }
    if (used_ + size > kBufferSize) flush();
    std::memcpy(buffer_.get() + used_, from, size);
    used_ += size;
}

void RecordWriter::flush() {
    if (used_ == 0) return;
    const size_t size = used_;
    used_ = 0;
    drain(buffer_.get(), size);
}

void throw_short_data() {
    throw io_error("io error: failed to fill whole buffer");
}

void RecordReader::bytes(void* out, size_t size) {
    auto* to = static_cast<uint8_t*>(out);
    while (size > 0) {
        if (pos_ == end_ && !refill()) throw_short_data();
        const size_t take = std::min(size, static_cast<size_t>(end_ - pos_));
        std::memcpy(to, pos_, take);
        pos_ += take;
        to += take;
        size -= take;
    }
}

bool RecordReader::boolean() {
    const uint8_t byte = u8();
    if (byte > 1) {
        throw io_error("invalid u8 while decoding bool, expected 0 or 1, found " +
                       std::to_string(byte));
    }
    return byte == 1;
}

bool RecordReader::presence_tag() {
    const uint8_t byte = u8();
    if (byte > 1) throw io_error("tag for enum is not valid, found " + std::to_string(byte));
    return byte == 1;
}

namespace {

// A text up to this long that is not all in the window yet is read straight
// into its string, sized for it at once: never more than this ahead of the
// data.
constexpr uint64_t kShortText = kMaxReserveBytes;
// A longer one is gathered in pieces of doubling size up to this, each sized
// for bytes the record still announces and filled as they arrive. Blocks
// this large are mapped and unmapped whole by the allocator, so a piece
// handed to the string gives its memory back at once.
constexpr uint64_t kLargestPiece = uint64_t(64) << 20;

void check_utf8(const std::string& text) {
    if (auto problem = utf8_problem(text)) {
        throw io_error("string is not valid utf8: " + *problem);
    }
}

}  // namespace

void RecordReader::text_bytes(std::string& out, uint64_t size) {
    out.clear();
    const auto in_window = static_cast<uint64_t>(end_ - pos_);
    if (size <= in_window) {
        out.assign(reinterpret_cast<const char*>(pos_), static_cast<size_t>(size));
        pos_ += size;
        return;
    }
    if (size <= kShortText) {
        out.resize(static_cast<size_t>(size));
        bytes(out.data(), out.size());
        return;
    }
    // Growing one string as the bytes come would copy it at every doubling,
    // holding the old and the new block together (twice the text), and a
    // length beyond the data would take twice what the data holds before
    // the data ran out. The pieces hold each byte once; only when all of
    // them are here does the string take the whole length.
    struct Piece {
        std::unique_ptr<char[]> bytes;
        size_t size;
    };
    std::vector<Piece> pieces;
    uint64_t remaining = size;
    uint64_t piece_size = kShortText;
    while (remaining > 0) {
        const auto length = static_cast<size_t>(std::min(remaining, piece_size));
        pieces.push_back({std::make_unique_for_overwrite<char[]>(length), length});
        bytes(pieces.back().bytes.get(), length);
        remaining -= length;
        piece_size = std::min(piece_size * 2, kLargestPiece);
    }
    out.reserve(static_cast<size_t>(size));
    for (Piece& piece : pieces) {
        out.append(piece.bytes.get(), piece.size);
        piece.bytes.reset();
    }
}

void RecordReader::skip(uint64_t size) {
    while (size > 0) {
        if (pos_ == end_ && !refill()) throw_short_data();
        const auto take =
            static_cast<size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(end_ - pos_)));
        pos_ += take;
        size -= take;
    }
}

void RecordReader::text(std::string& out) {
    text_bytes(out, u64());
    check_utf8(out);
}

std::optional<uint64_t> RecordReader::text_up_to(std::string& out, uint64_t max_size) {
    const uint64_t size = u64();
    if (size > max_size) {
        out.clear();
        skip(size);
        return size;
    }
    text_bytes(out, size);
    check_utf8(out);
    return std::nullopt;
}

namespace {

bool is_continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::optional<std::string> utf8_problem(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time: most texts are nothing else.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The accepted range of the second byte depends on the lead byte
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        size_t width;
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            width = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            width = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            width = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
        }
        // The error length is the longest prefix that could still have
        // become a valid sequence.
        for (size_t k = 1; k < width; ++k) {
            if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            const uint8_t byte = s[i + k];
            const bool ok = k == 1 ? byte >= low && byte <= high : is_continuation(byte);
            if (!ok) {
                return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " +
                       std::to_string(i);
            }
        }
        i += width;
    }
    return std::nullopt;
}

}  // namespace tw
