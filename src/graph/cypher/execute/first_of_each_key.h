// DISTINCT and UNION keep the first of the rows that share a key.
#pragma once

#include <cstdint>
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
        // Kept before the lookup so that a new key costs one probe; a key
        // seen before gives its room back.
        if (seen_.insert(HashedText{texts_.keep(key), hash}).second) return true;
        texts_.drop_last();
        return false;
    }

  private:
    // A key with its hash: the set grows by moving hashes, never reading the
    // texts of millions of keys again in a step no check can break, and
    // compares texts only when the hashes agree.
    struct HashedText {
        std::string_view text;
        size_t hash;
    };
    struct HashOfText {
        size_t operator()(const HashedText& key) const noexcept { return key.hash; }
    };
    struct SameText {
        bool operator()(const HashedText& a, const HashedText& b) const noexcept {
            return a.hash == b.hash && a.text == b.text;
        }
    };

    KeptTexts texts_;
    HashSet<HashedText, HashOfText, SameText> seen_;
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
