// Finds the group of a grouping value that came before by the value itself;
// every value given must be held by the store, unchanged while the index
// lives.
// Grouping compares value texts (Int64 1 and String "1" are one group), so
// a value's text is built once, when a value of that kind and payload first
// comes; every later row finds its group without building a text.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"

namespace tw::cypher {

class ValueGroupIndex {
  public:
    std::optional<size_t> find(const Value& value) {
        const uint64_t bits = recent_bits(value);
        Recent& recent = recent_[(bits * 0x9E3779B97F4A7C15ull) >> 58];
        if (recent.used && recent.kind == value.kind() && recent.bits == bits) return recent.group;
        auto found = groups_.find(key_of(value));
        if (found == groups_.end()) return std::nullopt;
        recent = {true, value.kind(), bits, found->second};
        return found->second;
    }
    // The text of a String is viewed, not copied: `value` must outlive the
    // index (a value held by the store, unchanged while a projection runs).
    void remember(const Value& value, size_t group) { groups_.emplace(key_of(value), group); }

  private:
    struct Key {
        ValueKind kind;
        uint64_t bits;
        std::string_view text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            const size_t payload = k.kind == ValueKind::String
                                       ? boost::hash<std::string_view>()(k.text)
                                       : boost::hash<uint64_t>()(k.bits);
            return payload ^ (size_t{static_cast<uint8_t>(k.kind)} * 0x9E3779B97F4A7C15ull);
        }
    };

    // What a recent value is told by without hashing: a short text by its
    // bytes and length, a longer one by the address of its buffer (equal
    // texts may share one), any other value by its payload.
    static uint64_t recent_bits(const Value& v) noexcept {
        if (v.kind() != ValueKind::String) return key_of(v).bits;
        const std::string_view text = v.as_string();
        if (text.size() >= 8) return reinterpret_cast<uintptr_t>(text.data());
        uint64_t bits = uint64_t{text.size()} << 56;
        for (size_t i = 0; i < text.size(); ++i) {
            bits |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        }
        return bits;
    }

    static Key key_of(const Value& v) noexcept {
        switch (v.kind()) {
            case ValueKind::UniqueId:
                return {v.kind(), v.as_unique_id(), {}};
            case ValueKind::Int64:
                return {v.kind(), static_cast<uint64_t>(v.as_int64()), {}};
            case ValueKind::Float64:
                return {v.kind(), std::bit_cast<uint64_t>(v.as_float64()), {}};
            case ValueKind::String:
                return {v.kind(), 0, v.as_string()};
            case ValueKind::Boolean:
                return {v.kind(), v.as_bool() ? 1u : 0u, {}};
            case ValueKind::DateTime:
                return {v.kind(), static_cast<uint32_t>(v.as_date_days()), {}};
            default:
                return {ValueKind::Null, 0, {}};
        }
    }

    struct Recent {
        bool used = false;
        ValueKind kind = ValueKind::Null;
        uint64_t bits = 0;
        size_t group = 0;
    };

    HashMap<Key, size_t, KeyHash> groups_;
    std::array<Recent, 64> recent_{};
};

}  // namespace tw::cypher
