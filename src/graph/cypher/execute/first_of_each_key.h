// DISTINCT and UNION keep the first of the rows that share a key.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/execute/kept_texts.h"
#include "graph/cypher/execute/result_row.h"

namespace tw::cypher {

// The keys seen so far: tells whether a key comes for the first time.
class FirstOfEachKey {
  public:
    bool first(std::string_view key) {
        const size_t hash = TextHash()(key);
        if (key.size() <= SeenKey::kInlineSize) return seen_.insert(SeenKey(key, hash)).second;
        // Kept before the lookup so that a new key costs one probe; a key
        // seen before gives its room back.
        if (seen_.insert(SeenKey(texts_.keep(key), hash)).second) return true;
        texts_.drop_last();
        return false;
    }

  private:
    // A key as the set holds it, with its hash: the set grows by moving
    // hashes, never reading the texts of millions of keys again in a step no
    // check can break, and compares texts only when the hashes agree. A
    // short text (a number, a short name) is held in place, so comparing it
    // reads nothing beyond the slot; a longer one is a view of its copy kept
    // in texts_.
    class SeenKey {
      public:
        static constexpr uint32_t kInlineSize = 20;

        SeenKey(std::string_view text, size_t hash) noexcept
            : hash_(hash), size_(static_cast<uint32_t>(text.size())) {
            if (size_ <= kInlineSize) {
                if (size_ > 0) std::memcpy(bytes_, text.data(), size_);
            } else {
                const char* at = text.data();
                std::memcpy(bytes_, &at, sizeof at);
            }
        }
        size_t hash() const noexcept { return hash_; }
        std::string_view text() const noexcept {
            if (size_ <= kInlineSize) return std::string_view(bytes_, size_);
            const char* at;
            std::memcpy(&at, bytes_, sizeof at);
            return std::string_view(at, size_);
        }

      private:
        size_t hash_;
        uint32_t size_;
        char bytes_[kInlineSize];
    };
    struct HashOfKey {
        size_t operator()(const SeenKey& key) const noexcept { return key.hash(); }
    };
    struct SameKey {
        bool operator()(const SeenKey& a, const SeenKey& b) const noexcept {
            return a.hash() == b.hash() && a.text() == b.text();
        }
    };

    KeptTexts texts_;
    HashSet<SeenKey, HashOfKey, SameKey> seen_;
};

// Keeps the first row of each key, in order; key_of(i) gives the key of
// rows[i] (asked once, before that row moves). The rows count as work that
// Ctrl-C can stop, a chunk at a time: millions of them take a second.
template <class KeyOf>
void keep_first_of_each_key(std::vector<ResultRow>& rows, KeyOf&& key_of) {
    FirstOfEachKey seen;
    size_t kept = 0;
    for_each_index_counted(rows.size(), [&](uint64_t i) {
        if (seen.first(key_of(i))) {
            if (kept != i) rows[kept] = std::move(rows[i]);
            ++kept;
        }
        return true;
    });
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
}

}  // namespace tw::cypher
