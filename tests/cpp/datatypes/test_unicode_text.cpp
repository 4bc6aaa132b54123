// Full Unicode case mapping and character counts of UTF-8 text.
#include <gtest/gtest.h>

#include "datatypes/unicode_text.h"

namespace tw {
namespace {

TEST(UnicodeText, CaseMappingIsFullAndCountsCharacters) {
    EXPECT_EQ(unicode_uppercase("straße ﬁ"), "STRASSE FI");
    EXPECT_EQ(unicode_lowercase("ΟΔΟΣ ΟΔΟΣ."), "οδος οδος.");
    EXPECT_EQ(count_code_points("aé日😀"), 4u);
    EXPECT_EQ(count_code_points("a\xff"
                                "b"),
              3u);  // a malformed byte counts as one
    EXPECT_EQ(count_code_points(""), 0u);
}

}  // namespace
}  // namespace tw
