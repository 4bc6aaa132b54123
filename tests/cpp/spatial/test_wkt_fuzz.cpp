// Random mutations of the seed corpus in tests/fuzz/seeds/wkt, read under a
// time budget: TW_FUZZ_SECONDS (default 10) seconds, fewer when the iteration cap
// is reached first. The generator's seed is fixed, so a failure names the
// iteration and repeats. For long runs use the libFuzzer target in
// tests/fuzz/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "wkt_input_check.h"

namespace tw::geo {
namespace {

// The corpus, which the libFuzzer target starts from too; the build names
// its folder in TW_WKT_SEEDS.
std::vector<std::string> read_seeds() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TW_WKT_SEEDS)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());  // the walk order is unspecified
    std::vector<std::string> seeds;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// Pieces that WKT is made of, and some it must survive.
const std::vector<std::string> kTokens = {
    "(",
    ")",
    ",",
    " ",
    "\t",
    "\n",
    "EMPTY",
    "Z",
    "M",
    "ZM",
    "POINT",
    "POLYGON",
    "MULTIPOLYGON",
    "GEOMETRYCOLLECTION (",
    "1e308",
    "-1e308",
    "nan",
    "inf",
    "-0",
    "1.5e-320",
    "0x10",
    "+",
    "-",
    ".",
    "e",
    std::string(1, '\0'),
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "\xc3",
    "\xe2\x82",
    "\xff",
    "\xed\xa0\x80",
};

class Mutator {
  public:
    Mutator(const std::vector<std::string>& seeds, uint32_t seed) : seeds_(seeds), random_(seed) {}

    std::string next() {
        std::string text = pick(seeds_);
        const size_t steps = 1 + below(4);
        for (size_t i = 0; i < steps; ++i) {
            mutate(text);
            if (text.size() > kMaxLength) text.resize(kMaxLength);
        }
        return text;
    }

  private:
    static constexpr size_t kMaxLength = 4096;

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    const std::string& pick(const std::vector<std::string>& from) {
        return from[below(from.size())];
    }
    size_t position(const std::string& text) { return below(text.size() + 1); }

    void mutate(std::string& text) {
        switch (below(6)) {
            case 0:  // insert a token
                text.insert(position(text), pick(kTokens));
                break;
            case 1:  // flip one byte
                if (!text.empty()) text[below(text.size())] ^= static_cast<char>(1 + below(255));
                break;
            case 2: {  // drop a range
                const size_t at = position(text);
                text.erase(at, below(text.size() - at + 1));
                break;
            }
            case 3: {  // repeat a range, which deepens nesting quickly
                const size_t at = position(text);
                const std::string range = text.substr(at, below(text.size() - at + 1));
                for (size_t n = below(8); n > 0; --n) text.insert(at, range);
                break;
            }
            case 4: {  // splice another seed in
                const std::string& other = pick(seeds_);
                text.insert(position(text), other.substr(below(other.size() + 1)));
                break;
            }
            default:  // cut the end
                text.resize(below(text.size() + 1));
                break;
        }
    }

    const std::vector<std::string>& seeds_;
    std::mt19937 random_;
};

double budget_seconds() {
    const char* given = std::getenv("TW_FUZZ_SECONDS");
    return given ? std::atof(given) : 10.0;
}

TEST(WktFuzz, MutatedTextsNeverEscapeTheReader) {
    const std::vector<std::string> seeds = read_seeds();
    ASSERT_FALSE(seeds.empty());
    for (const std::string& seed : seeds) {
        const auto problem = wkt_input_problem(seed);
        EXPECT_FALSE(problem) << seed << ": " << *problem;
    }
    Mutator mutator(seeds, 20261214);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(budget_seconds());
    constexpr size_t kMaxIterations = 2'000'000;
    for (size_t i = 0; i < kMaxIterations && std::chrono::steady_clock::now() < deadline; ++i) {
        const std::string text = mutator.next();
        const auto problem = wkt_input_problem(text);
        ASSERT_FALSE(problem) << "iteration " << i << ", text '" << text << "': " << *problem;
    }
}

}  // namespace
}  // namespace tw::geo
