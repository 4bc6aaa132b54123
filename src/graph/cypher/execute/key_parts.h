// Keys made of several parts: the column texts of a DISTINCT row, the
// grouping values of a group, the identity of a bound node, edge or path.
// Each part is followed by its length and kind, written so that the key
// reads back from its end: two lists of parts give one key only when they
// agree part by part, in kind and in every byte, whatever bytes the texts
// hold. A separator byte would let "a\x1f" + "b" and "a" + "\x1fb" meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datatypes/value.h"
#include "datatypes/value_text.h"

namespace tw::cypher {

// What a part names; Int64 1 and String "1" are both the Text "1".
enum class KeyPartKind : uint8_t { Text = 0, Node = 1, Edge = 2, Path = 3 };

// Ends the part that was appended to `key` from `start` on. The length and
// kind go seven bits a byte, the lowest last; every byte but the first of
// them has its top bit set, so that a reader from the end knows where they
// begin. A part of fewer than 32 bytes takes one byte more, as a separator
// did.
inline void end_key_part(std::string& key, size_t start, KeyPartKind kind) {
    uint64_t tail = (uint64_t{key.size() - start} << 2) | static_cast<uint8_t>(kind);
    if (tail < 0x80) {
        key += static_cast<char>(tail);
        return;
    }
    uint8_t groups[10];
    size_t count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(tail & 0x7F);
        tail >>= 7;
    } while (tail);
    key += static_cast<char>(groups[count - 1]);
    for (size_t i = count - 1; i-- > 0;) key += static_cast<char>(groups[i] | 0x80);
}

// The value's text (value_to_string) as one part.
inline void append_text_part(const Value& value, std::string& key) {
    const size_t start = key.size();
    append_display_text(value, key);
    end_key_part(key, start, KeyPartKind::Text);
}

// A 32-bit index, in its four bytes, to a part being written.
inline void append_index_bytes(uint32_t index, std::string& key) {
    for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>((index >> shift) & 0xFF);
}

// A node or an edge, by its index, as one part.
inline void append_index_part(uint32_t index, KeyPartKind kind, std::string& key) {
    const size_t start = key.size();
    append_index_bytes(index, key);
    end_key_part(key, start, kind);
}

}  // namespace tw::cypher
