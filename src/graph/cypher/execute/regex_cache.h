// The =~ operator. A pattern is compiled once per query run and reused for
// every row; patterns that do not compile match nothing. The engine runs in
// time linear in the text, so no pattern can make a row take long, and its
// memory per pattern is capped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "datatypes/hash_map.h"

namespace re2 {
class RE2;
}

namespace tw::cypher {

class RegexCache {
  public:
    RegexCache();
    ~RegexCache();
    RegexCache(const RegexCache&) = delete;
    RegexCache& operator=(const RegexCache&) = delete;

    // Whether `pattern` matches somewhere in `text`; false when the pattern
    // does not compile.
    bool search(std::string_view text, std::string_view pattern);

    struct Compiled;

  private:
    const Compiled& compiled(std::string_view pattern);

    TextMap<std::unique_ptr<Compiled>> patterns_;
    // The pattern of the last call: most queries test one pattern on
    // every row, which then costs no hashing.
    std::string last_pattern_;
    const Compiled* last_ = nullptr;
};

// One search with a pattern compiled for this call alone.
bool regex_search_once(std::string_view text, std::string_view pattern);

}  // namespace tw::cypher
