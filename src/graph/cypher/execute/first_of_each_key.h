// DISTINCT and UNION keep the first of the rows that share a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/execute/result_row.h"

namespace tw::cypher {

// Keeps the first row of each key, in order; key_of(i) gives the key of
// rows[i] (asked once, before that row moves). The rows count as work that
// Ctrl-C can stop, a chunk at a time: millions of them take a second.
template <class KeyOf>
void keep_first_of_each_key(std::vector<ResultRow>& rows, KeyOf&& key_of) {
    HashSet<std::string, TextHash, TextEq> seen;
    size_t kept = 0;
    for_each_index_counted(rows.size(), [&](uint64_t i) {
        if (seen.insert(key_of(i)).second) {
            if (kept != i) rows[kept] = std::move(rows[i]);
            ++kept;
        }
        return true;
    });
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
}

}  // namespace tw::cypher
