// JSON text of strings and values, as nodes() lists its nodes.
#include <gtest/gtest.h>

#include <string>

#include "datatypes/json_text.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

TEST(JsonText, StringsAndValuesAreValidJson) {
    std::string out;
    json_string("a\"b\\c\n\x01 é", out);
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001 é\"");
    out.clear();
    for (const Value& v : {I(7), S("x\"y"), F(2.0), F(kNaN), Null(), B(false)}) {
        value_to_json(v, out);
        out += ' ';
    }
    EXPECT_EQ(out, "7 \"x\\\"y\" 2 null null false ");
}

}  // namespace
}  // namespace tw
