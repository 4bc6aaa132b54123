// UTF-8 prefixes and repairs for texts quoted in messages.
#include <gtest/gtest.h>

#include <string>

#include "datatypes/utf8.h"

namespace tw {
namespace {

// The limit counts bytes, and the prefix ends at the last whole character within it: 2 cuts the
// e-acute in half and keeps only a, and 5 cuts the euro sign and keeps a and e-acute.
TEST(Utf8, PrefixEndsBetweenCharacters) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e-acute, euro, emoji
    EXPECT_EQ(utf8_prefix(text, 100), text);
    EXPECT_EQ(utf8_prefix(text, 1), "a");
    EXPECT_EQ(utf8_prefix(text, 2), "a");
    EXPECT_EQ(utf8_prefix(text, 3), "a\xc3\xa9");
    EXPECT_EQ(utf8_prefix(text, 5), "a\xc3\xa9");
    EXPECT_EQ(utf8_prefix(text, 9), "a\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(utf8_prefix(text, 0), "");
}

TEST(Utf8, RepairReplacesOnlyBrokenBytes) {
    const std::string fffd = "\xef\xbf\xbd";
    const std::string nul("a\0b", 3);
    // Each byte that cannot belong to a valid sequence becomes one U+FFFD: a cut sequence of 2
    // bytes gives 2, the overlong form 2, the surrogate 3 and the form past U+10FFFF 4. Valid
    // multibyte text and a NUL byte pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xc3\xa9 \xf4\x8f\xbf\xbf", "plain \xc3\xa9 \xf4\x8f\xbf\xbf"},
        {nul, nul},
        {"cut \xe2\x82", "cut " + fffd + fffd},
        {"\xff", fffd},
        {"\xc0\xaf", fffd + fffd},                        // overlong
        {"\xed\xa0\x80", fffd + fffd + fffd},             // surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(utf8_repaired(given), expected) << given;
}

}  // namespace
}  // namespace tw
