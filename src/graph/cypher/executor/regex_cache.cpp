#include "graph/cypher/executor/regex_cache.h"

#include <re2/re2.h>

namespace tw::cypher {
namespace {

// Bounds the automata of one pattern; a pattern that needs more fails to
// compile and matches nothing.
constexpr int64_t kMaxPatternMemory = 8 << 20;
// A query whose pattern differs per row keeps at most this many compiled.
constexpr size_t kMaxCachedPatterns = 256;

std::unique_ptr<re2::RE2> compile(std::string_view pattern) {
    re2::RE2::Options options;
    options.set_max_mem(kMaxPatternMemory);
    options.set_log_errors(false);
    options.set_never_capture(true);
    auto compiled =
        std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!compiled->ok()) return nullptr;
    return compiled;
}

bool matches_somewhere(const re2::RE2& regex, std::string_view text) {
    return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), regex);
}

}  // namespace

RegexCache::RegexCache() = default;
RegexCache::~RegexCache() = default;

const re2::RE2* RegexCache::compiled(std::string_view pattern) {
    if (has_last_ && pattern == last_pattern_) return last_;
    auto found = patterns_.find(pattern);
    if (found == patterns_.end()) {
        if (patterns_.size() >= kMaxCachedPatterns) patterns_.clear();
        found = patterns_.emplace(std::string(pattern), compile(pattern)).first;
    }
    last_pattern_.assign(pattern);
    last_ = found->second.get();
    has_last_ = true;
    return last_;
}

bool RegexCache::search(std::string_view text, std::string_view pattern) {
    const re2::RE2* regex = compiled(pattern);
    return regex && matches_somewhere(*regex, text);
}

bool regex_search_once(std::string_view text, std::string_view pattern) {
    const auto regex = compile(pattern);
    return regex && matches_somewhere(*regex, text);
}

}  // namespace tw::cypher
