#include "graph/cypher/execute/regex_cache.h"

#include <re2/re2.h>

namespace tw::cypher {
namespace {

// Bounds the automata of one pattern; a pattern that needs more fails to
// compile and matches nothing.
constexpr int64_t kMaxPatternMemory = 8 << 20;
// A query whose pattern differs per row keeps at most this many compiled.
constexpr size_t kMaxCachedPatterns = 256;

bool is_metacharacter(char c) {
    return std::string_view("\\.[]{}()*+?|^$").find(c) != std::string_view::npos;
}

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text every match begins with when the pattern is "^" and literal
// characters before anything else, with no alternative anywhere: a match
// can then only start at the text's start.
std::string anchored_prefix(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '^' || pattern.find('|') != std::string_view::npos) {
        return {};
    }
    size_t end = 1;
    while (end < pattern.size() && !is_metacharacter(pattern[end])) ++end;
    // A quantifier applies to the character before it, which is then not
    // required: cut it, all its bytes.
    if (end < pattern.size() &&
        std::string_view("*+?{").find(pattern[end]) != std::string_view::npos) {
        if (end > 1) --end;
        while (end > 1 && is_continuation_byte(pattern[end])) --end;
    }
    return std::string(pattern.substr(1, end - 1));
}

}  // namespace

struct RegexCache::Compiled {
    std::unique_ptr<re2::RE2> regex;  // nullptr: did not compile
    // A cheap first test: a text that does not begin with it cannot match.
    std::string prefix;

    explicit Compiled(std::string_view pattern) {
        re2::RE2::Options options;
        options.set_max_mem(kMaxPatternMemory);
        options.set_log_errors(false);
        options.set_never_capture(true);
        regex =
            std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
        if (!regex->ok()) {
            regex.reset();
            return;
        }
        prefix = anchored_prefix(pattern);
    }

    bool search(std::string_view text) const {
        if (!regex || !text.starts_with(prefix)) return false;
        return regex->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                            re2::RE2::UNANCHORED, nullptr, 0);
    }
};

RegexCache::RegexCache() = default;
RegexCache::~RegexCache() = default;

const RegexCache::Compiled& RegexCache::compiled(std::string_view pattern) {
    if (last_ && pattern == last_pattern_) return *last_;
    auto found = patterns_.find(pattern);
    if (found == patterns_.end()) {
        if (patterns_.size() >= kMaxCachedPatterns) patterns_.clear();
        found = patterns_.emplace(std::string(pattern), std::make_unique<Compiled>(pattern)).first;
    }
    last_pattern_.assign(pattern);
    last_ = found->second.get();
    return *last_;
}

bool RegexCache::search(std::string_view text, std::string_view pattern) {
    return compiled(pattern).search(text);
}

bool regex_search_once(std::string_view text, std::string_view pattern) {
    return RegexCache::Compiled(pattern).search(text);
}

}  // namespace tw::cypher
