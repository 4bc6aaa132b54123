// Unit tests of schema validation on values that loads cannot produce (Null
// properties, dates, UniqueIds, vacant list entries).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/store/schema.h"

namespace tw {
namespace {

// One row of the table: the type name the schema declares for property v, the value stored in v,
// and the actual-type name that the single TypeMismatch must report, or nullptr when the value
// must pass.
struct TypeCase {
    const char* declared;
    Value value;
    const char* refused_as;  // nullptr: accepted
};

class DeclaredTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DeclaredTypeTest, AcceptsTheKindsOfItsName) {
    const TypeCase& c = GetParam();
    DirGraph g;
    // The node keeps a string title, so the only property that the schema below can judge is v.
    const NodeIndex n = g.add_node(g.intern("N"), Value::unique_id(1), Value::string("n"));
    g.set_node_property(n, g.intern("v"), c.value);
    SchemaDefinition schema;
    // The first group, the required fields, is left empty, so a missing property cannot add a
    // finding and only v's declared type is checked.
    schema.node_schemas.push_back({"N", {{}, {}, {{"v", c.declared}}}});

    const auto findings = validate_against_schema(g, schema, false);
    if (!c.refused_as) {
        EXPECT_TRUE(findings.empty());
        return;
    }
    // Asserting first keeps std::get from reading an empty vector; if the finding is another
    // alternative, std::get throws and the test fails.
    ASSERT_EQ(findings.size(), 1u);
    const auto& mismatch = std::get<TypeMismatch>(findings[0]);
    EXPECT_EQ(mismatch.expected_type, c.declared);
    EXPECT_EQ(mismatch.actual_type, c.refused_as);
}

// The rows show that i64 and f64 both accept a unique id and Float accepts an int64, while int
// refuses a float64 and reports it as "float". DateTime accepts a date, date refuses a string, and
// string refuses Null. The name null accepts Null but refuses an int64 reported as "integer", and
// "anything" accepts Null.
INSTANTIATE_TEST_SUITE_P(Types, DeclaredTypeTest,
                         ::testing::Values(TypeCase{"i64", Value::unique_id(3), nullptr},
                                           TypeCase{"f64", Value::unique_id(3), nullptr},
                                           TypeCase{"Float", Value::int64(3), nullptr},
                                           TypeCase{"int", Value::float64(3.0), "float"},
                                           TypeCase{"DateTime", Value::date(19000), nullptr},
                                           TypeCase{"date", Value::string("2024-01-01"), "string"},
                                           TypeCase{"string", Value::null(), "null"},
                                           TypeCase{"null", Value::null(), nullptr},
                                           TypeCase{"null", Value::int64(0), "integer"},
                                           TypeCase{"boolean", Value::date(1), "datetime"},
                                           TypeCase{"anything", Value::null(), nullptr}));

// A property stored as Null is missing, on nodes and on edges alike.
TEST(SchemaValidation, NullCountsAsMissing) {
    DirGraph g;
    const NameId type = g.intern("N");
    const NodeIndex a = g.add_node(type, Value::unique_id(1), Value::string("a"));
    // Node b gets no name at all, and its title is an int64, which the messages render as
    // Int64(2).
    const NodeIndex b = g.add_node(type, Value::unique_id(2), Value::int64(2));
    g.set_node_property(a, g.intern("name"), Value::null());
    const EdgeIndex e = g.add_edge(a, b, g.intern("K"));
    g.set_edge_property(e, g.intern("w"), Value::null());

    SchemaDefinition schema;
    schema.node_schemas.push_back({"N", {{"name"}, {}, {}}});
    // K joins N to N, and its fourth group makes w a required property of the connection.
    schema.connection_schemas.push_back({"K", {"N", "N", std::nullopt, {"w"}, {}}});
    const auto findings = validate_against_schema(g, schema, false);
    // The three findings are a's Null name, b's absent name and the edge's Null w, with nodes
    // reported before the connection.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(validation_message(findings[0]), "Missing required field 'name' on N node 'a'");
    EXPECT_EQ(validation_message(findings[1]),
              "Missing required field 'name' on N node 'Int64(2)'");
    EXPECT_EQ(validation_message(findings[2]),
              "Missing required property 'w' on K connection from 'a' to 'Int64(2)'");
}

// The type list may still name a node that has gone.
TEST(SchemaValidation, SkipsVacantNodes) {
    DirGraph g;
    const NameId type = g.intern("N");
    const NodeIndex gone = g.add_node(type, Value::unique_id(1), Value::string("gone"));
    // Removing the node leaves its slot vacant, so without the skip the required x would give a
    // finding for it.
    g.remove_node(gone);
    SchemaDefinition schema;
    schema.node_schemas.push_back({"N", {{"x"}, {}, {}}});
    EXPECT_TRUE(validate_against_schema(g, schema, false).empty());
}

}  // namespace
}  // namespace tw
