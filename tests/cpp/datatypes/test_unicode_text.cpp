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

TEST(UnicodeText, LowerCasingTrimmingAndClasses) {
    EXPECT_EQ(unicode_lowercase("SUM ÄΣ"), "sum äς");
    EXPECT_EQ(trim_unicode_whitespace("\u3000 avg\t\u00a0"), "avg");
    EXPECT_TRUE(is_unicode_alphanumeric(U'é'));
    EXPECT_TRUE(is_unicode_alphanumeric(U'\u0663'));  // Arabic-Indic digit three
    EXPECT_FALSE(is_unicode_alphanumeric(U'-'));
}

}  // namespace
}  // namespace tw
