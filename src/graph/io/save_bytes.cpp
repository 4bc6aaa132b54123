#include "graph/io/save_bytes.h"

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

void RecordReader::text(std::string& out) {
    uint64_t remaining = u64();
    out.clear();
    while (remaining > 0) {
        if (pos_ == end_ && !refill()) throw_short_data();
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(remaining, static_cast<uint64_t>(end_ - pos_)));
        out.append(reinterpret_cast<const char*>(pos_), take);
        pos_ += take;
        remaining -= take;
    }
    if (auto problem = utf8_problem(out)) {
        throw io_error("string is not valid utf8: " + *problem);
    }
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
