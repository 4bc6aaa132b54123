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

void RecordReader::expect_end() {
    if (pos_ != end_ || refill()) throw io_error("io error: trailing data after the saved graph");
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
// into where it is kept, sized for it at once: never more than this ahead of
// the data.
constexpr uint64_t kShortText = kMaxReserveBytes;
// A longer one is gathered in pieces of doubling size up to this, each sized
// for bytes the record still announces and filled as they arrive. Blocks
// this large are mapped and unmapped whole by the allocator, so a piece
// poured into the kept text gives its memory back at once, and the text is
// held once plus at most one piece.
constexpr uint64_t kLargestPiece = uint64_t(32) << 20;

// The bytes of a long text as they arrived, held once until the whole text
// has room to be kept.
class TextPieces {
  public:
    TextPieces(RecordReader& in, uint64_t size) {
        uint64_t remaining = size;
        uint64_t piece_size = kShortText;
        while (remaining > 0) {
            const auto length = static_cast<size_t>(std::min(remaining, piece_size));
            pieces_.push_back({std::make_unique_for_overwrite<char[]>(length), length});
            in.bytes(pieces_.back().bytes.get(), length);
            remaining -= length;
            piece_size = std::min(piece_size * 2, kLargestPiece);
        }
    }

    // Hands the pieces to `put` in order, letting each go once it is copied.
    template <class Put>
    void pour(Put&& put) {
        for (Piece& piece : pieces_) {
            put(piece.bytes.get(), piece.size);
            piece.bytes.reset();
        }
    }

  private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        size_t size;
    };
    std::vector<Piece> pieces_;
};

void check_utf8(std::string_view text) {
    if (auto problem = utf8_problem(text)) {
        throw io_error("string is not valid utf8: " + *problem);
    }
}

}  // namespace

template <class Put>
void RecordReader::stream(uint64_t size, Put&& put) {
    while (size > 0) {
        if (pos_ == end_ && !refill()) throw_short_data();
        const auto take =
            static_cast<size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(end_ - pos_)));
        put(reinterpret_cast<const char*>(pos_), take);
        pos_ += take;
        size -= take;
    }
}

template <class Keep>
auto RecordReader::text_bytes(uint64_t size, Keep&& keep) {
    if (size <= kShortText) {
        return keep(static_cast<size_t>(size), [&](auto&& put) { stream(size, put); });
    }
    // Making room for the whole length at once would let a length beyond
    // the data take memory the data never fills, and growing it as the
    // bytes come would copy it at every doubling, holding the old and the
    // new block together. The pieces hold each byte once; only when all of
    // them are here is room made for the whole text, and each piece poured
    // into it is let go.
    TextPieces pieces(*this, size);
    return keep(static_cast<size_t>(size), [&](auto&& put) { pieces.pour(put); });
}

void RecordReader::skip(uint64_t size) {
    stream(size, [](const char*, size_t) {});
}

void RecordReader::text(std::string& out) {
    text_bytes(u64(), [&](size_t size, auto&& pour) {
        out.clear();
        out.reserve(size);
        pour([&](const char* bytes, size_t count) { out.append(bytes, count); });
    });
    check_utf8(out);
}

std::optional<uint64_t> RecordReader::string_value_up_to(Value& out, uint64_t max_size) {
    const uint64_t size = u64();
    if (size > max_size) {
        skip(size);
        return size;
    }
    Value value = text_bytes(size, [](size_t length, auto&& pour) {
        return Value::string_filled(length, [&](char* to) {
            pour([&](const char* bytes, size_t count) {
                std::memcpy(to, bytes, count);
                to += count;
            });
        });
    });
    check_utf8(value.as_string());
    out = std::move(value);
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
