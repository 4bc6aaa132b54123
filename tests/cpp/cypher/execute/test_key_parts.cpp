// Keys of several parts, as DISTINCT, grouping, UNION and count(DISTINCT)
// build them: two lists of parts share a key only when they are the same
// list, whatever bytes the texts hold and however long they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "graph/cypher/execute/key_parts.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace tw::test;

struct Part {
    KeyPartKind kind;
    std::string text;  // Text parts
    uint32_t index;    // Node and Edge parts
};

Part text(std::string t) {
    return {KeyPartKind::Text, std::move(t), 0};
}
Part node(uint32_t n) {
    return {KeyPartKind::Node, "", n};
}
Part edge(uint32_t e) {
    return {KeyPartKind::Edge, "", e};
}

std::string key_of(const std::vector<Part>& parts) {
    std::string key;
    for (const Part& part : parts) {
        if (part.kind == KeyPartKind::Text) {
            append_text_part(Value::string(part.text), key);
        } else {
            append_index_part(part.index, part.kind, key);
        }
    }
    return key;
}

// Texts that end or begin with the bytes a key is made of (the length and
// kind bytes of short and long parts, an index's bytes), around the lengths
// where a part's length takes a second and a third byte.
TEST(KeyParts, DifferentListsOfPartsGiveDifferentKeys) {
    std::vector<std::string> texts = {"",
                                      "a",
                                      "\x1f",
                                      "a\x1f",
                                      "\x1f"
                                      "b",
                                      "\x04",
                                      "a\x04",
                                      std::string("\0", 1),
                                      std::string("\x01\0\0\0", 4),
                                      "\x80",
                                      "\x81\x02"};
    for (const size_t size : {31, 32, 33, 4095, 4096, 4097}) {
        texts.push_back(std::string(size, 'x'));
        texts.push_back(std::string(size - 1, 'x') + '\x84');
    }
    std::vector<Part> singles;
    for (const std::string& t : texts) singles.push_back(text(t));
    for (const uint32_t i : {0u, 1u, 4u, 0x1f04u, 0xFFFFFFFFu}) {
        singles.push_back(node(i));
        singles.push_back(edge(i));
    }
    std::set<std::string> keys;
    size_t lists = 0;
    for (const Part& a : singles) {
        for (const Part& b : singles) {
            ++lists;
            keys.insert(key_of({a, b}));
        }
        ++lists;
        keys.insert(key_of({a}));
    }
    EXPECT_EQ(keys.size(), lists);
}

TEST(KeyParts, TheSameTextIsTheSamePartWhateverTheValue) {
    std::string as_int, as_text, as_float;
    append_text_part(I(1), as_int);
    append_text_part(S("1"), as_text);
    append_text_part(F(1.0), as_float);
    EXPECT_EQ(as_int, as_text);
    EXPECT_NE(as_int, as_float);
}

}  // namespace
}  // namespace tw::cypher
