// Value: string construction, strict equality and hashing.
#include "datatypes/value.h"

#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

namespace tw {

namespace {

// Odd 64-bit constants (from wyhash) used as multipliers and seeds.
constexpr uint64_t kP0 = 0xa0761d6478bd642full;
constexpr uint64_t kP1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t kP2 = 0x8ebc6af09c88c6e3ull;
constexpr uint64_t kP3 = 0x589965cc75374cc3ull;

// 64x64 -> 128 multiply folded to 64 bits.
inline uint64_t mum(uint64_t a, uint64_t b) noexcept {
    // The full 128-bit product is kept, so the high half feeds into the 64-bit result.
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

inline uint64_t read64(const unsigned char* p) noexcept {
    uint64_t v;
    // memcpy reads unaligned bytes in host byte order without breaking aliasing rules.
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t read32(const unsigned char* p) noexcept {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A wyhash-style hash of a byte string.
uint64_t hash_bytes(const unsigned char* p, size_t n, uint64_t seed) noexcept {
    seed ^= mum(seed ^ kP0, kP1);
    uint64_t a = 0;
    uint64_t b = 0;
    if (n <= 16) {
        if (n >= 4) {
            // Two (possibly overlapping) 4-byte reads from each end of each half.
            a = (read32(p) << 32) | read32(p + ((n >> 3) << 2));
            // (n >> 3) << 2 is 0 below 8 bytes and 4 from 8 to 16 bytes. With n = 5, a reads bytes
            // 0-3 twice and b reads bytes 1-4 twice.
            b = (read32(p + n - 4) << 32) | read32(p + n - 4 - ((n >> 3) << 2));
        } else if (n > 0) {
            // One to three bytes take the first, middle and last byte, so n = 1 reads byte 0 three
            // times. With n = 0, a and b stay zero.
            a = (static_cast<uint64_t>(p[0]) << 16) | (static_cast<uint64_t>(p[n >> 1]) << 8) |
                p[n - 1];
        }
    } else {
        size_t i = n;
        // Above 48 bytes, three lanes with their own states take 48 bytes per round and are folded
        // together afterwards.
        if (i > 48) {
            uint64_t s1 = seed;
            uint64_t s2 = seed;
            do {
                seed = mum(read64(p) ^ kP1, read64(p + 8) ^ seed);
                s1 = mum(read64(p + 16) ^ kP2, read64(p + 24) ^ s1);
                s2 = mum(read64(p + 32) ^ kP3, read64(p + 40) ^ s2);
                p += 48;
                i -= 48;
            } while (i > 48);
            seed ^= s1 ^ s2;
        }
        while (i > 16) {
            seed = mum(read64(p) ^ kP1, read64(p + 8) ^ seed);
            i -= 16;
            p += 16;
        }
        // Reads the last 16 bytes, reaching back into bytes already consumed when fewer than 16
        // remain. Because n > 16, these reads stay inside the text.
        a = read64(p + i - 16);
        b = read64(p + i - 8);
    }
    a ^= kP1;
    b ^= seed;
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    a = static_cast<uint64_t>(r);
    b = static_cast<uint64_t>(r >> 64);
    return mum(a ^ kP0 ^ n, b ^ kP1);
}

// Bijective 64-bit finalizer (murmur3 fmix64).
inline uint64_t fmix64(uint64_t k) noexcept {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

}  // namespace

Value Value::string_uninitialised(size_t size) {
    // The size field holds only 32 bits.
    if (size > UINT32_MAX) throw std::length_error("string value longer than 4 GiB");
    // The header and the characters share one allocation; data() points just past the header.
    void* mem = ::operator new(sizeof(StringRep) + size);
    StringRep* rep = static_cast<StringRep*>(mem);
    // The memory is raw, so the counter is constructed in place, starting at the one reference
    // that the returned Value holds.
    new (&rep->refs) std::atomic<uint32_t>(1);
    rep->size = static_cast<uint32_t>(size);
    Value r;
    r.str_ = rep;
    r.kind_ = ValueKind::String;
    return r;
}

Value Value::string(std::string_view text) {
    // string_filled skips the fill for an empty text, so memcpy never receives the data pointer of
    // an empty view.
    return string_filled(text.size(),
                         [&](char* bytes) { std::memcpy(bytes, text.data(), text.size()); });
}

bool Value::eq(const Value& other) const noexcept {
    // Different kinds never match here, so Int64 3 and UniqueId 3 differ; ids_equal is where they
    // are treated as one.
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case ValueKind::UniqueId:
            return u32_ == other.u32_;
        case ValueKind::Int64:
            return i64_ == other.i64_;
        case ValueKind::Float64:
            // IEEE comparison: NaN never equals itself, and -0.0 equals 0.0.
            return f64_ == other.f64_;
        case ValueKind::String:
            // The same block needs no character comparison.
            return str_ == other.str_ || as_string() == other.as_string();
        case ValueKind::Boolean:
            return b_ == other.b_;
        case ValueKind::DateTime:
            return days_ == other.days_;
        case ValueKind::Null:
        case ValueKind::Absent:
            return true;
    }
    return false;
}

size_t Value::hash() const noexcept {
    // Each kind gets its own seed; the + 1 keeps UniqueId's seed from being zero.
    const uint64_t kind_seed = kP2 * (static_cast<uint64_t>(kind_) + 1);
    uint64_t payload = 0;
    switch (kind_) {
        case ValueKind::UniqueId:
            payload = u32_;
            break;
        case ValueKind::Int64:
            payload = static_cast<uint64_t>(i64_);
            break;
        case ValueKind::Float64: {
            double x = f64_;
            if (std::isnan(x)) {
                // Every NaN gets one payload, whatever its sign and bits.
                payload = 0x7ff8000000000000ull;
            } else if (x == 0.0) {
                payload = 0;  // -0.0 hashes as 0.0
            } else {
                payload = std::bit_cast<uint64_t>(x);
            }
            break;
        }
        case ValueKind::String: {
            std::string_view s = as_string();
            // Texts mix their own bytes under the kind seed and skip the final fmix64.
            return static_cast<size_t>(
                hash_bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size(), kind_seed));
        }
        case ValueKind::Boolean:
            payload = b_ ? 1 : 0;
            break;
        case ValueKind::DateTime:
            // Through uint32_t, a negative day count is zero-extended rather than sign-extended.
            payload = static_cast<uint32_t>(days_);
            break;
        case ValueKind::Null:
        case ValueKind::Absent:
            payload = 0;
            break;
    }
    // Mixing in the kind keeps, for example, Int64 1 and Boolean true apart, as eq does.
    return static_cast<size_t>(fmix64(payload ^ fmix64(kind_seed)));
}

}  // namespace tw
