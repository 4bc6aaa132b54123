// List values written as list text and read back: literal form, nesting,
// the size bound, and texts written elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/value_text.h"
#include "error_of.h"
#include "graph/cypher/execute/list_text.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

std::vector<std::string> debug_texts(const std::vector<Value>& values) {
    std::vector<std::string> out;
    for (const Value& v : values) out.push_back(debug_text(v));
    return out;
}

TEST(ListText, WritesItemsInLiteralForm) {
    const Value text = write_list_text({I(1), F(2.0), S("a\"b\\c"), Null(), B(true), F(-0.0)});
    EXPECT_EQ(text.as_string(), R"([1, 2.0, "a\"b\\c", null, true, -0.0])");
    EXPECT_EQ(write_list_text({}).as_string(), "[]");
    EXPECT_EQ(write_list_text({write_list_text({I(1), I(2)}), write_list_text({I(3)})}).as_string(),
              R"([[1, 2], [3]])");
}

// Only a list text that JSON reads goes into a list bare; any other text of
// list shape stays one quoted string item.
TEST(ListText, NestsOnlyPlainListTextsBare) {
    for (const char* bare : {"[]", R"(["a\"]", -1.5, 0, null, [true, []]])", "[[[false]]]"}) {
        EXPECT_EQ(value_to_literal_text(S(bare)), bare);
    }
    for (const char* quoted :
         {"[2024-01-02]", "[a]", "[1,2]", "[01]", "[1.]", "[inf]", "[NaN]", R"(["a\x"])", "[1] ",
          "[1], [2]", "[[1]", "[1]]", "[1, ]", "[nul]", R"(["a])", "[-]"}) {
        EXPECT_EQ(value_to_literal_text(S(quoted))[0], '"') << quoted;
    }
}

TEST(ListText, DeepNestingGrowsLinearly) {
    Value list = S("x\"y");
    for (int level = 0; level < 300; ++level) {
        list = write_list_text({list, I(level)});
        ASSERT_LT(list.as_string().size(), 12u * (level + 1));
    }
    for (int level = 299; level >= 0; --level) {
        const std::vector<Value> items = parse_list_string(list);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(debug_text(items[1]), debug_text(I(level)));
        list = items[0];
    }
    EXPECT_EQ(debug_text(list), debug_text(S("x\"y")));
}

TEST(ListText, RefusesTextWithQuotedListsPastTheBound) {
    const std::string mib(size_t{1} << 20, 'a');
    const std::vector<Value> quoted(65, S("[" + mib + "]"));
    EXPECT_EQ(error_of([&] { write_list_text(quoted); }), "List value longer than 64 MiB");
    // Plain items cost their own length: no bound beyond the value's own.
    EXPECT_EQ(write_list_text(std::vector<Value>(65, S(mib))).as_string().size(),
              65 * (mib.size() + 4));
}

TEST(ListText, ReadsBackWhatItWrote) {
    const std::vector<Value> items = {I(-4),
                                      F(2.5),
                                      S("a, b"),
                                      S("x\"]y\\"),
                                      Null(),
                                      B(false),
                                      S("null"),
                                      S("[1, 2]"),
                                      Value::date(19000),
                                      S(""),
                                      S(" pad "),
                                      S("[1], [2]"),
                                      S("[a]"),
                                      S(R"([[1, "]"], []])"),
                                      write_list_text({Value::date(19000), S("[\"q\"]")})};
    EXPECT_EQ(debug_texts(parse_list_string(write_list_text(items))), debug_texts(items));
}

// Objects stand bare in a list (nodes(p) writes them so): each reads whole,
// as written, marked as an object, and goes back into a list bare.
TEST(ListText, ReadsObjectItemsWhole) {
    const std::string first = R"({"id": 1, "title": "a \"x\", }", "type": "T"})";
    const std::string second = R"({"id": "b\\", "title": "[{,", "n": {"k": [1, "]"]}})";
    const std::string text = "[" + first + ", " + second + ", 3, \"{\\\"a\\\": 1}\"]";
    const std::vector<Value> items = parse_list_string(S(text));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].as_string(), first);
    EXPECT_EQ(items[1].as_string(), second);
    EXPECT_TRUE(items[0].is_object_text() && items[1].is_object_text());
    EXPECT_EQ(debug_text(items[2]), "Int64(3)");
    EXPECT_EQ(items[3].as_string(), R"({"a": 1})");
    EXPECT_FALSE(items[3].is_object_text());
    EXPECT_EQ(write_list_text(items).as_string(), text);
    // A text that merely starts with a brace goes in quoted, as any text.
    EXPECT_EQ(value_to_literal_text(S("{}")), R"("{}")");
}

// Braces count only from an item that opens with one.
TEST(ListText, BracesInsideOtherItemsAreCharacters) {
    EXPECT_EQ(debug_texts(parse_list_string(S("[a{, b}, c]"))),
              (std::vector<std::string>{R"(String("a{"))", R"(String("b}"))", R"(String("c"))"}));
    EXPECT_EQ(debug_texts(parse_list_string(S("[}, {x}, 1]"))),
              (std::vector<std::string>{R"(String("}"))", R"(String("{x}"))", "Int64(1)"}));
}

TEST(ListText, ForeignTextsReadLeniently) {
    EXPECT_EQ(debug_texts(parse_list_string(S("[a, 'b']"))),
              (std::vector<std::string>{R"(String("a"))", R"(String("b"))"}));
    EXPECT_EQ(debug_texts(parse_list_string(S("[[1, 2], 3]"))),
              (std::vector<std::string>{R"(String("[1, 2]"))", "Int64(3)"}));
    EXPECT_TRUE(parse_list_string(S("no list")).empty());
    EXPECT_TRUE(parse_list_string(I(3)).empty());
    EXPECT_TRUE(parse_list_string(S(" [] ")).empty());
}

}  // namespace
}  // namespace tw::cypher
