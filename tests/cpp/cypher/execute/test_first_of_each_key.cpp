// The keys DISTINCT and UNION have seen: short ones held in the set, long
// ones in large blocks of kept texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/cypher/execute/first_of_each_key.h"

namespace tw::cypher {
namespace {

// Keys of every length around the one that still fits in place, and enough
// long ones to fill several blocks, each seen once and then again: only the
// first time counts, also for a key whose copy began a block and was given
// back.
TEST(FirstOfEachKey, EachKeyCountsOnceWhateverItsLength) {
    std::vector<std::string> keys = {"", "a", "ab"};
    for (const size_t size : {19, 20, 21, 22, 100, 5000}) {
        keys.push_back(std::string(size, 'x'));
        keys.push_back(std::string(size - 1, 'x') + 'y');
    }
    for (int i = 0; i < 30000; ++i) keys.push_back(std::string(60, 'k') + std::to_string(i));
    FirstOfEachKey seen;
    for (const std::string& key : keys) EXPECT_TRUE(seen.first(key)) << key.size();
    for (const std::string& key : keys) {
        // A copy elsewhere: the text decides, not where it lies.
        const std::string again = key;
        EXPECT_FALSE(seen.first(again)) << key.size();
    }
    EXPECT_TRUE(seen.first(std::string(60, 'k') + "new"));
    EXPECT_FALSE(seen.first(std::string(60, 'k') + "0"));
}

}  // namespace
}  // namespace tw::cypher
