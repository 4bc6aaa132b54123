// The names a row binds, each kept once. A binding then holds a pointer to
// its name instead of a copy, so a kept row costs a few words per binding.
//
// A query run installs its own set of names for the current thread and drops
// it when the run ends: a server running many generated queries keeps no
// names of past runs. No row of a run outlives it (the run hands back values
// only). Rows made while no run is installed (tools and unit tests) take
// their names from a process-wide set that is never dropped.
#pragma once

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "datatypes/hash_map.h"

namespace tw::cypher {

// A name as a row holds it: one pointer to the kept text. Reads as the
// text's own std::string.
class RowName {
  public:
    explicit RowName(const std::string* text) noexcept : text_(text) {}
    const std::string& text() const noexcept { return *text_; }
    operator const std::string&() const noexcept { return *text_; }
    // The same kept text is the same name; otherwise the texts decide, as
    // names kept by different sets may meet.
    bool equals(std::string_view name) const noexcept {
        const std::string& text = *text_;
        if (text.size() != name.size()) return false;
        if (text.data() == name.data() || name.empty()) return true;
        // Lookups mostly pass names that differ in their first byte, and
        // names are mostly short: most answers need no call to compare.
        if (text[0] != name[0]) return false;
        return std::memcmp(text.data() + 1, name.data() + 1, name.size() - 1) == 0;
    }

  private:
    const std::string* text_;
};

// One copy of every name handed in; the copies stay put while the set lives.
class RowNames {
  public:
    RowNames() = default;
    RowNames(const RowNames&) = delete;
    RowNames& operator=(const RowNames&) = delete;

    RowName keep(std::string_view name);

  private:
    // A row binds a handful of names again and again: the last ones kept
    // answer most requests without hashing.
    static constexpr size_t kRecent = 8;
    std::array<const std::string*, kRecent> recent_{};
    size_t next_recent_ = 0;
    std::deque<std::string> texts_;
    HashMap<std::string_view, const std::string*, TextHash, TextEq> by_text_;
};

// Installs a fresh set of names on the current thread for the scope's
// lifetime; the one it replaces comes back afterwards. Every row that took a
// name while the scope was installed must be gone before it ends.
class RowNamesScope {
  public:
    RowNamesScope();
    ~RowNamesScope();
    RowNamesScope(const RowNamesScope&) = delete;
    RowNamesScope& operator=(const RowNamesScope&) = delete;

  private:
    RowNames names_;
    RowNames* previous_;
};

// `name` kept by the set installed on this thread, or by the process-wide
// one when none is.
RowName keep_row_name(std::string_view name);

}  // namespace tw::cypher
