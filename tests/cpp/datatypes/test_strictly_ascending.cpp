// The check that a list of indices rises strictly finds a fall or a repeat
// wherever it stands, also at the edges of the blocks it counts in.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "datatypes/strictly_ascending.h"

namespace tw {
namespace {

std::vector<uint32_t> rising(size_t n) {
    std::vector<uint32_t> items(n);
    std::iota(items.begin(), items.end(), 7u);
    return items;
}

TEST(StrictlyAscending, ShortLists) {
    EXPECT_TRUE(strictly_ascending({}));
    EXPECT_TRUE(strictly_ascending(std::vector<uint32_t>{5}));
    EXPECT_TRUE(strictly_ascending(std::vector<uint32_t>{0, 4294967295u}));
    EXPECT_FALSE(strictly_ascending(std::vector<uint32_t>{3, 3}));
    EXPECT_FALSE(strictly_ascending(std::vector<uint32_t>{4294967295u, 0}));
}

TEST(StrictlyAscending, FindsOneFallOrRepeatAnywhere) {
    for (size_t n : {1023u, 1024u, 1025u, 2049u, 5000u}) {
        EXPECT_TRUE(strictly_ascending(rising(n))) << n;
        for (size_t at = 1; at < n; at += (at < 1030 || at + 3 > n) ? 1 : 97) {
            std::vector<uint32_t> fall = rising(n);
            fall[at] = fall[at - 1] - 1;
            EXPECT_FALSE(strictly_ascending(fall)) << n << " fall at " << at;
            std::vector<uint32_t> repeat = rising(n);
            repeat[at] = repeat[at - 1];
            EXPECT_FALSE(strictly_ascending(repeat)) << n << " repeat at " << at;
        }
    }
}

}  // namespace
}  // namespace tw
