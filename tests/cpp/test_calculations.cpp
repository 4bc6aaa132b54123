// Unit tests of the selection calculations that need no Python: the joined
// texts of child lists and unique values, and the group statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/unicode_text.h"
#include "graph/query/children_lists.h"
#include "graph/query/property_statistics.h"
#include "graph/query/unique_values.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::F;
using test::I;
using test::kNaN;
using test::S;

// Lengths count bytes: the full join is 5+2+4+2+5 = 18, so a limit of 18 keeps it all, and 10 fits
// "alpha, " plus "...". A limit of 2 cuts the ellipsis itself. Each "\xc3\xa9" is one two-byte
// character, so a limit of 4 leaves one byte after "..." and no character fits, while a limit of 5
// fits one.
TEST(JoinValuesTruncated, StaysWithinMaxLengthOnCharacterBoundaries) {
    const std::vector<std::string> texts = {"alpha", "beta", "gamma"};
    EXPECT_EQ(join_values_truncated(texts, std::nullopt), "alpha, beta, gamma");
    EXPECT_EQ(join_values_truncated(texts, 18), "alpha, beta, gamma");
    EXPECT_EQ(join_values_truncated(texts, 10), "alpha, ...");
    EXPECT_EQ(join_values_truncated(texts, 2), "..");
    EXPECT_EQ(join_values_truncated({"\xc3\xa9\xc3\xa9\xc3\xa9"}, 4), "...");
    EXPECT_EQ(join_values_truncated({"\xc3\xa9\xc3\xa9\xc3\xa9"}, 5), "\xc3\xa9...");
    EXPECT_EQ(join_values_truncated({}, 0), "");
}

TEST(JoinUniqueValues, SortsDisplayTextsOnceAndCuts) {
    // I(1) and S("1") both display as "1" and merge, so the five values give four texts: 1, 1.00,
    // a, b.
    UniqueValueGroup group{"P", {S("b"), I(1), F(1.0), S("1"), S("a")}, 3};
    EXPECT_EQ(join_unique_values(group, std::nullopt), "1, 1.00, a, b");
    testing::internal::CaptureStdout();
    // Cutting to 2 items prints the warning to stdout, which is captured and compared below.
    EXPECT_EQ(join_unique_values(group, 2), "1, 1.00");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Truncating value list from 4 to 2 items for parent: P\n");
}

TEST(UnicodeText, LowerCasingTrimmingAndClasses) {
    // A sigma that ends a word lowers to the final form ς.
    EXPECT_EQ(unicode_lowercase("SUM ÄΣ"), "sum äς");
    // The ideographic space, the tab and the no-break space all count as whitespace, not only
    // ASCII spaces.
    EXPECT_EQ(trim_unicode_whitespace("\u3000 avg\t\u00a0"), "avg");
    EXPECT_TRUE(is_unicode_alphanumeric(U'é'));
    EXPECT_TRUE(is_unicode_alphanumeric(U'\u0663'));  // Arabic-Indic digit three
    EXPECT_FALSE(is_unicode_alphanumeric(U'-'));
}

class GroupStatistics : public ::testing::Test {
  protected:
    // Five nodes of type T get ids 0..4 and hold these values in v, so a node index picks its
    // value.
    void SetUp() override {
        const NameId type = graph.intern("T");
        const NameId v = graph.intern("v");
        const std::vector<Value> values = {I(10), S("n/a"), F(kNaN), S(""), S("2.5")};
        for (size_t i = 0; i < values.size(); ++i) {
            const NodeIndex n = graph.add_node(type, I(int64_t(i)), S("t"));
            graph.set_node_property(n, v, values[i]);
        }
    }
    PropertyStatistics only(std::vector<NodeIndex> nodes) {
        CurrentSelection selection;
        // One group with no parent holds the given nodes, so compute_group_statistics must return
        // exactly one record.
        selection.current_level().add_selection(std::nullopt, std::move(nodes));
        auto records = compute_group_statistics(graph, selection, "v", std::nullopt);
        EXPECT_EQ(records.size(), 1u);
        return records.front();
    }
    DirGraph graph;
};

TEST_F(GroupStatistics, AverageOverNumericValuesOnly) {
    // The nodes hold 10, "n/a", "2.5" and "", and 99 is no live node. All five count as children,
    // and the three non-empty values count as valid. Only 10 and "2.5" read as numbers, so the sum
    // is 12.5 and the average is 12.5 / 2 = 6.25.
    const PropertyStatistics s = only({0, 1, 4, 3, 99});
    EXPECT_EQ(s.children_count, 5u);
    EXPECT_EQ(s.valid_count, 3u);  // the empty text and the stale entry are not usable
    EXPECT_EQ(s.value_type, "mixed");
    EXPECT_DOUBLE_EQ(*s.sum, 12.5);
    EXPECT_DOUBLE_EQ(*s.avg, 6.25);
    EXPECT_DOUBLE_EQ(*s.min, 2.5);
    EXPECT_DOUBLE_EQ(*s.max, 10.0);
}

TEST_F(GroupStatistics, NaNAloneGivesNaNBounds) {
    // A lone NaN makes the type float64 and carries into min, max and the average.
    const PropertyStatistics s = only({2});
    EXPECT_EQ(s.value_type, "float64");
    EXPECT_TRUE(std::isnan(*s.min));
    EXPECT_TRUE(std::isnan(*s.max));
    EXPECT_TRUE(std::isnan(*s.avg));
}

}  // namespace
}  // namespace tw
