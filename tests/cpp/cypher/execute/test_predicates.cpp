// Cypher predicates below the query level: the IN set against item-by-item
// equality on a grid of values, and =~ with hostile patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "datatypes/value_compare.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/comparison.h"
#include "graph/cypher/execute/regex_cache.h"
#include "graph/query/filter_types.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using test::B;
using test::F;
using test::I;
using test::kInf;
using test::kNaN;
using test::Null;
using test::S;
using test::U;

std::vector<Value> value_grid() {
    const int64_t big = int64_t{1} << 53;
    return {I(0),
            I(30),
            I(-30),
            I(big),
            I(big + 1),
            I(-big - 1),
            I(INT64_MAX),
            I(INT64_MIN),
            U(0),
            U(30),
            U(UINT32_MAX),
            F(0.0),
            F(-0.0),
            F(30.0),
            F(30.5),
            F(-30.0),
            F(9007199254740992.0),
            F(kNaN),
            F(kInf),
            F(-kInf),
            F(9.2233720368547758e18),
            S("30"),
            S(""),
            S("a"),
            B(true),
            B(false),
            Value::date(30),
            Null()};
}

// IN over a literal list tests the members as the query chain's In
// condition: it must answer as item-by-item equality, for one member and
// for the whole grid (hashed).
TEST(InList, AnswersAsItemByItemEquality) {
    const std::vector<Value> grid = value_grid();
    for (const Value& item : grid) {
        const FilterCondition one = FilterCondition::in({item});
        for (const Value& probe : grid) {
            EXPECT_EQ(one.matches(probe), values_equal(probe, item))
                << debug_text(probe) << " IN [" << debug_text(item) << "]";
        }
    }
    const FilterCondition all = FilterCondition::in(grid);
    for (size_t skip = 0; skip < grid.size(); ++skip) {
        std::vector<Value> others = grid;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(skip));
        const FilterCondition hashed = FilterCondition::in(others);
        for (const Value& probe : grid) {
            bool expected = false;
            for (const Value& item : others) expected = expected || values_equal(probe, item);
            EXPECT_EQ(hashed.matches(probe), expected) << debug_text(probe);
            EXPECT_EQ(all.matches(probe),
                      !(probe.kind() == ValueKind::Float64 && std::isnan(probe.as_float64())));
        }
    }
}

TEST(RegexCache, SearchesAndRefusesBadPatterns) {
    RegexCache cache;
    EXPECT_TRUE(cache.search("abc", "b"));
    EXPECT_FALSE(cache.search("abc", "^b$"));
    EXPECT_FALSE(cache.search("abc", "[a"));
    EXPECT_FALSE(cache.search("abc", "(a)\\1"));
    EXPECT_FALSE(cache.search("abc", "(?<=a)b"));
    EXPECT_FALSE(cache.search("aaa", std::string(100000, 'a')));  // beyond the memory cap
    EXPECT_TRUE(cache.search("b", "b"));  // the cache still answers after a refusal
    // Many distinct patterns: the cache is emptied and filled again.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(cache.search("x" + std::to_string(i), "^x" + std::to_string(i) + "$"));
    }
    EXPECT_TRUE(cypher_compare(S("straße"), ComparisonOperator::RegexMatch, S("^stra.e$")));
    EXPECT_FALSE(cypher_compare(I(17), ComparisonOperator::RegexMatch, S("1"), &cache));
    EXPECT_FALSE(cypher_compare(S("a"), ComparisonOperator::RegexMatch, Null(), &cache));
}

// Patterns that start "^" and literal text are first tested on that text:
// the characters a quantifier makes optional are not part of it.
TEST(RegexCache, AnchoredPrefixKeepsOptionalCharactersOut) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"ac", "^ab*c", true},
        {"ac", "^ab?c", true},
        {"ac", "^ab{0}c", true},
        {"ab", "^aé?b", true},
        {"ééx", "^é+x", true},
        {"x", "^é*x", true},
        {"b", "^a|b", true},
        {"b", "^a|^b", true},
        {"xab", "^ab", false},
        {"ab\nx", "^x", false},
        {"a.c", "^a\\.c", true},
        {"abc", "^(?i)ABC", true},
        {"node 17", "^node 1.*7$", true},
        {"node 27", "^node 1.*7$", false},
        {"", "^", true},
    };
    RegexCache cache;
    for (const Case& c : cases) {
        EXPECT_EQ(cache.search(c.text, c.pattern), c.matches) << c.text << " =~ " << c.pattern;
        EXPECT_EQ(regex_search_once(c.text, c.pattern), c.matches) << c.pattern;
    }
}

TEST(RegexCache, InvalidUtf8TextIsSearchedWithoutHarm) {
    RegexCache cache;
    EXPECT_TRUE(cache.search(std::string("\xff\xfe"
                                         "abc"),
                             "abc"));
    EXPECT_TRUE(cache.search(std::string("a\xc3"), "^a"));
}

}  // namespace
}  // namespace tw::cypher
