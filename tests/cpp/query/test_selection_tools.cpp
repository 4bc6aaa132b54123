// The batch property update with its index upkeep, the selection-state text,
// subgraph extraction and connections made from a selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "graph/load/property_update.h"
#include "graph/query/filter_engine.h"
#include "graph/query/selection_connections.h"
#include "graph/query/selection_state.h"
#include "graph/query/subgraph.h"
#include "graph/query/traversal.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;

// These helpers build nodes and edges and read back recorded property types for the tests below.
class ToolsTest : public ::testing::Test {
  protected:
    DirGraph g;

    NameId name(std::string_view text) { return g.intern(text); }
    // The id is the slot count plus 100 at the moment of adding, so the first node gets id 100.
    // The title defaults to "t".
    NodeIndex add(std::string_view type, Value title = Value::string("t")) {
        return g.add_node(name(type), Value::int64(int64_t(g.node_slot_count()) + 100),
                          std::move(title));
    }
    // The connection type is noted before the edge is added.
    EdgeIndex link(NodeIndex from, NodeIndex to, std::string_view type = "KNOWS") {
        g.note_connection_type(name(type));
        return g.add_edge(from, to, name(type));
    }
    // The helper also erases the node from its type's node list, so that list matches the live
    // nodes.
    void remove(NodeIndex n) {
        const NameId type = g.node_type(n);
        ASSERT_TRUE(g.remove_node(n));
        std::erase(g.mutable_nodes_of_type(type), n);
    }
    const Value* property(NodeIndex n, std::string_view key) { return g.node_property(n, key); }
    // Returns the type name recorded for a property of a node type, or nullopt when either the
    // type or the key has no record.
    std::optional<std::string> recorded(const std::string& type, const std::string& key) {
        auto entry = g.node_type_infos().find(type);
        if (entry == g.node_type_infos().end()) return std::nullopt;
        const std::string* found = find_type_name(entry->second, key);
        return found ? std::optional<std::string>(*found) : std::nullopt;
    }
    // One entry per node, all with the same value.
    static PropertyUpdates entries(const Nodes& nodes, const Value& value) {
        PropertyUpdates updates;
        for (NodeIndex n : nodes) updates.emplace_back(n, value);
        return updates;
    }
};

// ---------------------------------------------------------------------------
// Batch property update

struct RecordedTypeCase {
    // Printed with each failure so the failing case can be told apart.
    const char* label;
    std::vector<Value> values;  // one per node, in order
    // before presets the recorded type, after is the type expected after the update, and errors
    // lists the expected messages.
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::vector<std::string> errors;
};

class RecordedTypeTest : public ToolsTest,
                         public ::testing::WithParamInterface<RecordedTypeCase> {};

TEST_P(RecordedTypeTest, TheFirstNonNullValueNamesTheType) {
    const RecordedTypeCase& c = GetParam();
    PropertyUpdates updates;
    // Each value goes to a fresh node of type "P".
    for (const Value& value : c.values) updates.emplace_back(add("P"), value);
    if (c.before) g.update_node_type_metadata("P", {{"x", *c.before}});
    const NodeOperationReport report = update_node_properties(g, updates, "x");
    EXPECT_EQ(recorded("P", "x"), c.after) << c.label;
    EXPECT_EQ(report.errors, c.errors) << c.label;
    EXPECT_EQ(report.nodes_updated, c.values.size());
    // Every value is written, nulls included, whatever type ends up recorded.
    for (const auto& [node, value] : updates) {
        ASSERT_NE(property(*node, "x"), nullptr);
        EXPECT_TRUE(property(*node, "x")->eq(value)) << c.label;
    }
}

const std::string kMismatch =
    "Type mismatch for property 'x': existing schema has 'String', but data has 'Float64'";

// The first non-null value decides the recorded type, and Value::date records as "DateTime". Nulls
// leave an existing record alone. A different type produces one mismatch error, but the new type
// is still recorded and the values are still written.
INSTANTIATE_TEST_SUITE_P(
    Types, RecordedTypeTest,
    ::testing::Values(
        RecordedTypeCase{"int", {Value::int64(1)}, std::nullopt, "Int64", {}},
        RecordedTypeCase{"boolean", {Value::boolean(true)}, std::nullopt, "Boolean", {}},
        RecordedTypeCase{"date", {Value::date(10)}, std::nullopt, "DateTime", {}},
        RecordedTypeCase{
            "same boolean is no mismatch", {Value::boolean(false)}, "Boolean", "Boolean", {}},
        RecordedTypeCase{"first live value decides",
                         {Value::int64(1), Value::string("a")},
                         std::nullopt,
                         "Int64",
                         {}},
        RecordedTypeCase{
            "null says nothing", {Value::null(), Value::float64(1.5)}, std::nullopt, "Float64", {}},
        RecordedTypeCase{
            "only nulls keep the record", {Value::null(), Value::null()}, "String", "String", {}},
        RecordedTypeCase{"change is noted, then recorded",
                         {Value::float64(2.5)},
                         "String",
                         "Float64",
                         {kMismatch}}));

TEST_F(ToolsTest, MissingAndStaleIndicesAreSkippedAndReported) {
    // a is slot 0, gone is slot 1 and is removed, and b is slot 2 with type Q.
    const NodeIndex a = add("P"), gone = add("P"), b = add("Q");
    remove(gone);
    PropertyUpdates updates{{std::nullopt, Value::int64(1)},
                            {a, Value::int64(2)},
                            {gone, Value::int64(3)},
                            {b, Value::int64(4)},
                            {a, Value::int64(5)}};
    // The entry with no index and the entry for the vacant slot are skipped, each adding an error
    // text. a's two entries and b's entry count as three updates.
    const NodeOperationReport report = update_node_properties(g, updates, "x");
    EXPECT_EQ(report.operation, "update_node_properties");
    EXPECT_EQ(report.nodes_updated, 3u);
    EXPECT_EQ(report.nodes_skipped, 2u);
    EXPECT_EQ(report.errors, (std::vector<std::string>{"Node index 1 not found in graph",
                                                       "Node index 1 is out of bounds"}));
    // a is updated twice, and the later value, 5, is what remains.
    EXPECT_TRUE(property(a, "x")->eq(Value::int64(5)));  // the later entry wins
    // A type is recorded for each node type that received a value.
    EXPECT_EQ(recorded("P", "x"), "Int64");
    EXPECT_EQ(recorded("Q", "x"), "Int64");

    // A batch in which every entry is skipped reports "No nodes were updated", while an empty
    // batch throws Error.
    const NodeOperationReport none =
        update_node_properties(g, {{std::nullopt, Value::int64(1)}}, "x");
    EXPECT_EQ(none.nodes_skipped, 1u);
    EXPECT_EQ(none.errors, (std::vector<std::string>{"No nodes were updated"}));
    EXPECT_THROW(update_node_properties(g, {}, "x"), Error);
}

// Writing null stores a null property rather than removing the key, and the other property and the
// title are untouched.
TEST_F(ToolsTest, NullIsStoredNotRemovedAndOtherPropertiesStay) {
    const NodeIndex a = add("P", Value::string("kept"));
    g.set_node_property(a, name("x"), Value::int64(1));
    g.set_node_property(a, name("y"), Value::int64(2));
    update_node_properties(g, {{a, Value::null()}}, "x");
    ASSERT_NE(property(a, "x"), nullptr);
    EXPECT_TRUE(property(a, "x")->is_null());
    EXPECT_TRUE(property(a, "y")->eq(Value::int64(2)));
    EXPECT_EQ(g.node_title(a).as_string(), "kept");
}

// "title" changes only the node title and records no property type. "name" sets both the title and
// a "name" property. The own fields "id", "type", "node_type" and "label" throw and leave no
// trace.
TEST_F(ToolsTest, TitleAndNameWriteTheTitleAndTheOwnIdAndTypeAreRefused) {
    const NodeIndex a = add("P", Value::string("old"));
    const NodeIndex b = add("P", Value::string("old"));
    const NodeOperationReport titled = update_node_properties(g, {{a, Value::int64(7)}}, "title");
    EXPECT_EQ(titled.nodes_updated, 1u);
    EXPECT_TRUE(g.node_title(a).eq(Value::int64(7)));
    EXPECT_EQ(property(a, "title"), nullptr);
    EXPECT_EQ(recorded("P", "title"), std::nullopt);

    update_node_properties(g, {{b, Value::string("Bo")}}, "name");
    EXPECT_TRUE(g.node_title(b).eq(Value::string("Bo")));
    ASSERT_NE(property(b, "name"), nullptr);
    EXPECT_TRUE(property(b, "name")->eq(Value::string("Bo")));
    EXPECT_EQ(recorded("P", "name"), "String");

    for (const char* own : {"id", "type", "node_type", "label"}) {
        EXPECT_THROW(update_node_properties(g, {{a, Value::int64(1)}}, own), Error) << own;
        EXPECT_EQ(property(a, own), nullptr) << own;
        EXPECT_EQ(recorded("P", own), std::nullopt) << own;
    }
    // a was the first node added, so its id is still 100.
    EXPECT_TRUE(g.node_id(a).eq(Value::int64(100)));
    EXPECT_EQ(g.node_type_name(a), "P");
}

// The index contents as value text -> sorted nodes, comparable across rebuilds.
std::map<std::string, Nodes> contents(const PropertyIndex& index) {
    std::map<std::string, Nodes> out;
    for (const auto& [value, nodes] : index) {
        Nodes sorted = nodes;
        std::sort(sorted.begin(), sorted.end());
        out[debug_text(value)] = sorted;
    }
    return out;
}
// A composite key is the debug texts of its values, each followed by ";".
std::map<std::string, Nodes> contents(const CompositeIndex& index) {
    std::map<std::string, Nodes> out;
    for (const auto& [values, nodes] : index) {
        std::string key;
        for (const Value& v : values) key += debug_text(v) + ";";
        Nodes sorted = nodes;
        std::sort(sorted.begin(), sorted.end());
        out[key] = sorted;
    }
    return out;
}

// The parameter is how many of the nodes get updated.
class IndexUpkeepTest : public ToolsTest, public ::testing::WithParamInterface<size_t> {};

// A few updated nodes are kept current one by one, many by a rebuild; both
// must leave the indexes as a fresh build would.
TEST_P(IndexUpkeepTest, IndexesMatchAFreshBuildAfterTheUpdate) {
    Nodes nodes;
    // Each of the 200 nodes gets x = i % 7 and y = i % 3.
    for (int i = 0; i < 200; ++i) {
        nodes.push_back(add("P"));
        g.set_node_property(nodes.back(), name("x"), Value::int64(i % 7));
        g.set_node_property(nodes.back(), name("y"), Value::int64(i % 3));
    }
    const NameId p = name("P"), x = name("x"), y = name("y");
    g.create_index(p, x);
    g.create_index(p, y);
    g.create_composite_index(p, {x, y});
    // The first N nodes get x = 42, a value no node had before.
    const Nodes updated(nodes.begin(), nodes.begin() + static_cast<long>(GetParam()));
    update_node_properties(g, entries(updated, Value::int64(42)), "x");

    const auto x_after = contents(g.property_indexes().at({p, x}));
    const auto xy_after = contents(g.composite_indexes().at({p, {x, y}}));
    // The 42 bucket holds exactly the updated nodes, and since they were added in slot order they
    // are already sorted.
    EXPECT_EQ(x_after.at("Int64(42)"), updated);
    // Building again on the same keys replaces the indexes, as the size checks below show, and
    // gives the reference contents.
    g.create_index(p, x);
    g.create_composite_index(p, {x, y});
    EXPECT_EQ(x_after, contents(g.property_indexes().at({p, x})));
    EXPECT_EQ(xy_after, contents(g.composite_indexes().at({p, {x, y}})));
    EXPECT_EQ(g.property_indexes().size(), 2u);
    EXPECT_EQ(g.composite_indexes().size(), 1u);
    // The filter engine answers from the indexes.
    ConditionMap conditions;
    add_condition(conditions, "x", FilterCondition::compare(ConditionOp::Equals, Value::int64(42)));
    add_condition(conditions, "y", FilterCondition::compare(ConditionOp::Equals, Value::int64(0)));
    Nodes expected;
    // The expected result is the updated nodes whose y is 0, kept in their original order.
    for (NodeIndex n : updated) {
        if (property(n, "y")->as_int64() == 0) expected.push_back(n);
    }
    EXPECT_EQ(filter_nodes_by_conditions(g, nodes, conditions), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndexUpkeepTest, ::testing::Values(1, 5, 150));

// ---------------------------------------------------------------------------
// Selection-state text

TEST_F(ToolsTest, StateTextAfterATypeFilterAndATraversal) {
    // ann, bob and cid take slots 0, 1 and 2.
    const NodeIndex ann = add("Person", Value::string("Ann"));
    const NodeIndex bob = add("Person", Value::string("Bob"));
    const NodeIndex cid = add("Person", Value::string("Cid"));
    link(ann, cid);
    link(ann, bob);  // walked first: the newest connection leads
    CurrentSelection selection;
    ConditionMap type;
    add_condition(type, "type",
                  FilterCondition::compare(ConditionOp::Equals, Value::string("Person")));
    // A condition on "type" matches the node type here, so level 0 gets all three Person nodes as
    // its root group.
    filter_selection(g, selection, type, std::nullopt, std::nullopt);
    TraverseRequest request;
    request.connection_type = "KNOWS";
    request.direction = "outgoing";
    // The traversal opens level 1, with Ann as the parent of the nodes she KNOWS.
    traverse_connections(g, selection, request);
    // Each level prints its operations and then its groups. The root group is shown as "Root
    // Selection", and each child list shows the count, the type in parentheses and the node
    // indices.
    EXPECT_EQ(format_selection_state(g, selection),
              "Selection State:\n"
              "\nLevel 0:\n"
              "    Operations:\n"
              "        Filter: type=Equals(String(\"Person\"))\n"
              "    Selections:\n"
              "        Root Selection\n"
              "            Children: 3 (Person): [0, 1, 2]\n"
              "\nLevel 1:\n"
              "    Operations:\n"
              "        Traverse: type=KNOWS, dir=outgoing\n"
              "    Selections:\n"
              "        Parent [0]: Person - Ann\n"
              "            Children: 2 (Person): [1, 2]\n");
}

TEST_F(ToolsTest, StateTextOfOperationsAndGroupsOfEveryShape) {
    // numbered takes slot 0 with an Int64 title, gone takes slot 1, and six more Item nodes fill
    // slots 2 to 7.
    const NodeIndex numbered = add("Item", Value::int64(42));
    const NodeIndex gone = add("Item");
    for (int i = 0; i < 6; ++i) add("Item");
    remove(gone);
    CurrentSelection selection;
    SelectionLevel& level = selection.current_level();
    ConditionMap range;
    add_condition(range, "age",
                  FilterCondition::compare(ConditionOp::GreaterThan, Value::int64(18)));
    add_condition(range, "age", FilterCondition::compare(ConditionOp::LessThan, Value::int64(65)));
    add_condition(range, "city", FilterCondition::is_null());
    level.operations.push_back(FilterOperation{range});
    level.operations.push_back(SortOperation{{{"name", true}, {"age", false}}});
    level.operations.push_back(TraverseOperation{5, "KNOWS", "incoming"});
    level.operations.push_back(CustomOperation{"filter_orphans(include=true)"});
    // The group under the vacant parent prints only its Children line, directly after the previous
    // header. The root group has six entries, so it prints "e.g." with the first five indices and
    // a trailing "...". The empty group under 3 prints a header and no Children line.
    level.add_selection(numbered, {2, 3, 4, 5, 6});
    level.add_selection(gone, {2});  // a vacant parent prints no header
    level.add_selection(std::nullopt, {gone, 2, 3, 4, 5, 6});
    level.add_selection(NodeIndex{3}, {});
    // An Int64 title prints in its tagged form, Int64(42), while a String title such as "t" prints
    // plain. Ascending sort fields get an up arrow, and max appears only when the traverse has
    // one.
    EXPECT_EQ(format_selection_state(g, selection),
              "Selection State:\n"
              "\nLevel 0:\n"
              "    Operations:\n"
              "        Filter: age=GreaterThan(Int64(18)), age=LessThan(Int64(65)), "
              "city=IsNull\n"
              "        Sort: name \u2191, age \u2193\n"
              "        Traverse: type=KNOWS, dir=incoming, max=5\n"
              "        Custom: filter_orphans(include=true)\n"
              "    Selections:\n"
              "        Parent [0]: Item - Int64(42)\n"
              "            Children: 5 (Item): [2, 3, 4, 5, 6]\n"
              "            Children: 1 (Item): [2]\n"
              "        Root Selection\n"
              "            Children: 6 , e.g. [1, 2, 3, 4, 5, ...]\n"
              "        Parent [3]: Item - t\n");
}

// ---------------------------------------------------------------------------
// Subgraph extraction

class SubgraphTest : public ToolsTest {
  protected:
    // a <-> b, a -> outside, b -> b; c of another type; a listed twice.
    NodeIndex a, b, outside, c, gone;
    // The level that each subgraph test extracts from.
    SelectionLevel level;

    // The nodes are a = 0, b = 1, outside = 2, c = 3 and gone = 4. The metadata for "Unused" and
    // "OTHER", the property index, the id index and the schema are set so the tests can see what
    // the copy keeps and what it drops.
    void SetUp() override {
        a = add("P", Value::string("a"));
        b = add("P", Value::string("b"));
        outside = add("P");
        c = add("Q", Value::string("c"));
        gone = add("Q");
        g.set_node_property(a, name("age"), Value::int64(30));
        g.set_edge_property(link(a, b), name("since"), Value::int64(2001));
        link(b, a, "LIKES");
        link(a, outside);
        link(b, b);
        link(c, a, "LIKES");
        remove(gone);
        g.set_node_type_info("P", {{"age", "Int64"}});
        g.set_node_type_info("Unused", {{"z", "String"}});
        g.set_connection_type_info("KNOWS", ConnectionTypeInfo{"P", "P", {{"since", "Unknown"}}});
        g.set_connection_type_info("OTHER", ConnectionTypeInfo{"Q", "Q", {}});
        g.create_index(name("P"), name("age"));
        g.build_id_index(name("P"));
        g.set_schema(SchemaDefinition{});
        // Parents are not members, so outside is never copied. a is listed in both groups, and
        // gone is stale.
        level.add_selection(outside, {b, a});
        level.add_selection(c, {a, c, gone});
    }
};

TEST_F(SubgraphTest, CopiesEachLiveNodeAndEachInnerConnectionOnce) {
    // The copy holds b, a and c in order of first occurrence. The stale entry and outside are left
    // out.
    const DirGraph out = extract_subgraph(g, level);
    ASSERT_EQ(out.node_count(), 3u);
    EXPECT_EQ(out.node_title(0).as_string(), "b");  // first-occurrence order
    EXPECT_EQ(out.node_title(1).as_string(), "a");
    EXPECT_EQ(out.node_type_name(2), "Q");
    EXPECT_TRUE(out.node_property(1, "age")->eq(Value::int64(30)));
    EXPECT_TRUE(out.node_id(1).eq(g.node_id(a)));

    auto title = [&](NodeIndex n) { return std::string(out.node_title(n).as_string()); };
    std::map<std::string, int> edges;
    // Edges are counted by type and end titles. a -> outside is absent because outside was not
    // copied, and each inner edge appears once even though a was selected twice.
    for (EdgeIndex e = 0; e < out.edge_slot_count(); ++e) {
        const std::string ends = title(out.edge_source(e)) + ">" + title(out.edge_target(e));
        ++edges[out.edge_type_name(e) + " " + ends];
        if (out.edge_type_name(e) == "KNOWS" && ends == "a>b") {
            EXPECT_TRUE(out.edge_property(e, *out.find_name("since"))->eq(Value::int64(2001)));
        }
    }
    EXPECT_EQ(edges, (std::map<std::string, int>{
                         {"KNOWS a>b", 1}, {"KNOWS b>b", 1}, {"LIKES b>a", 1}, {"LIKES c>a", 1}}));
}

// Connection types are kept only if a copied edge uses them. Type metadata is copied only for
// types present in the copy, which drops "Unused" and "OTHER". Indexes are not copied, but the
// schema is.
TEST_F(SubgraphTest, TheCopyKnowsWhatItHoldsButHasNoIndexes) {
    const DirGraph out = extract_subgraph(g, level);
    EXPECT_TRUE(out.has_connection_type("KNOWS"));
    EXPECT_TRUE(out.has_connection_type("LIKES"));
    EXPECT_FALSE(out.has_connection_type("OTHER"));
    EXPECT_EQ(out.node_type_infos().size(), 1u);
    EXPECT_EQ(out.node_type_infos().at("P"), (TypeNameMap{{"age", "Int64"}}));
    EXPECT_EQ(out.connection_type_infos().size(), 1u);
    EXPECT_EQ(out.connection_type_infos().at("KNOWS").source_type, "P");
    // The per-type node list is rebuilt with the copy's own slot numbers.
    EXPECT_EQ(out.nodes_of_type(*out.find_name("P")), (Nodes{0, 1}));
    EXPECT_TRUE(out.property_indexes().empty());
    EXPECT_EQ(out.built_id_index_count(), 0u);
    EXPECT_TRUE(out.schema().has_value());
}

// node_count counts the vacant entry, but the per-type counts include only live nodes, giving P 2
// and Q 1.
TEST_F(SubgraphTest, StatsCountWhatTheExtractionCopies) {
    const SubgraphStats stats = compute_subgraph_stats(g, level);
    EXPECT_EQ(stats.node_count, 4u);  // b, a, c and the vacant index
    EXPECT_EQ(stats.edge_count, 4u);
    EXPECT_EQ(stats.node_types,
              (std::vector<std::pair<std::string, uint64_t>>{{"P", 2}, {"Q", 1}}));
    EXPECT_EQ(stats.connection_types,
              (std::vector<std::pair<std::string, uint64_t>>{{"KNOWS", 2}, {"LIKES", 2}}));

    // An empty level gives zero counts and an empty copy.
    const SubgraphStats empty = compute_subgraph_stats(g, SelectionLevel());
    EXPECT_EQ(empty.node_count, 0u);
    EXPECT_TRUE(empty.node_types.empty());
    EXPECT_EQ(extract_subgraph(g, SelectionLevel()).node_count(), 0u);
}

// ---------------------------------------------------------------------------
// Connections from a selection

class SelectionConnectionsTest : public ToolsTest {
  protected:
    NodeIndex p1, p2, c1, c2;
    CurrentSelection selection;

    // p1, p2, c1 and c2 take slots 0 to 3. The root group has no parent and so makes no pair. The
    // groups under p1 and p2 give three parent-to-member pairs.
    void SetUp() override {
        p1 = add("Person");
        p2 = add("Person");
        c1 = add("City");
        c2 = add("City");
        selection.current_level().add_selection(std::nullopt, {p1});
        selection.current_level().add_selection(p1, {c1, c2});
        selection.current_level().add_selection(p2, {c2});
    }
    // Walks the outgoing edges of source, keeps the targets of the given type, and sorts them.
    Nodes targets(NodeIndex source, std::string_view type) {
        Nodes out;
        for (EdgeIndex e = g.first_out(source); e != kNoIndex; e = g.next_out(e)) {
            if (g.edge_type_name(e) == type) out.push_back(g.edge_target(e));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SelectionConnectionsTest, ConnectsEachParentToEachMemberOfItsGroup) {
    // The new type's source and target types are taken from the parents' and members' node types.
    const ConnectionOperationReport report =
        selection_to_new_connections(g, selection, "LIVES_NEAR", ConflictHandling::Update);
    EXPECT_EQ(report.operation, "selection_to_new_connections");
    EXPECT_EQ(report.connections_created, 3u);
    EXPECT_EQ(report.connections_skipped, 0u);
    EXPECT_EQ(targets(p1, "LIVES_NEAR"), (Nodes{c1, c2}));
    EXPECT_EQ(targets(p2, "LIVES_NEAR"), (Nodes{c2}));
    EXPECT_TRUE(g.has_connection_type("LIVES_NEAR"));
    EXPECT_EQ(g.connection_type_infos().at("LIVES_NEAR").source_type, "Person");
    EXPECT_EQ(g.connection_type_infos().at("LIVES_NEAR").target_type, "City");

    // Under Skip, running again creates nothing, and the targets stay as they were with no
    // duplicates.
    const ConnectionOperationReport again =
        selection_to_new_connections(g, selection, "LIVES_NEAR", ConflictHandling::Skip);
    EXPECT_EQ(again.connections_created, 0u);
    EXPECT_EQ(targets(p1, "LIVES_NEAR"), (Nodes{c1, c2}));
}

TEST_F(SelectionConnectionsTest, RootOnlyStaleAndEmptyLevels) {
    CurrentSelection root_only;
    root_only.current_level().add_selection(std::nullopt, {p1, p2});
    // A selection made only of root groups creates no edge, but the type is still registered.
    const ConnectionOperationReport root =
        selection_to_new_connections(g, root_only, "NONE", ConflictHandling::Update);
    EXPECT_EQ(root.connections_created, 0u);
    EXPECT_TRUE(g.has_connection_type("NONE"));  // the batch was finished
    EXPECT_EQ(g.edge_count(), 0u);

    // With c2 removed, only p1 -> c1 is made. The two pairs ending at c2 are skipped, each with an
    // error.
    remove(c2);
    const ConnectionOperationReport stale =
        selection_to_new_connections(g, selection, "NEAR", ConflictHandling::Update);
    EXPECT_EQ(stale.connections_created, 1u);
    EXPECT_EQ(stale.connections_skipped, 2u);
    EXPECT_EQ(stale.errors.size(), 2u);

    const ConnectionOperationReport fresh =
        selection_to_new_connections(g, CurrentSelection(), "NEVER", ConflictHandling::Update);
    EXPECT_EQ(fresh.connections_created, 0u);
    EXPECT_FALSE(g.has_connection_type("NEVER"));
}

// A stop asked for at any check leaves either no connection of the new type
// and no such type, or every connection with its type registered: never
// connections of a type the store does not know.
TEST_F(SelectionConnectionsTest, StoppedItLeavesNothingOrEverythingOfTheNewType) {
    // The hub and 3 × kWorkUnitsPerCheck members give the operation several cancellation checks to
    // pass through.
    const NodeIndex hub = add("Person");
    Nodes members;
    for (uint32_t i = 0; i < 3 * kWorkUnitsPerCheck; ++i) members.push_back(add("City"));
    CurrentSelection many;
    many.current_level().add_selection(hub, members);
    // Says to stop from its stop_at-th call onward.
    struct StopAtCall {
        uint32_t stop_at;
        uint32_t calls = 0;
        static bool ask(void* self) {
            auto* stop = static_cast<StopAtCall*>(self);
            return ++stop->calls >= stop->stop_at;
        }
    };
    bool stopped_before_writing = false;
    bool ran_to_its_end = false;
    // Each run works on a fresh copy of g and stops at a later check than the run before.
    for (uint32_t stop_at = 1; stop_at <= 8; ++stop_at) {
        DirGraph copy = g;
        StopAtCall stop{stop_at};
        try {
            // The scope ties the callback to the call made inside this block.
            const CancellationScope scope(&StopAtCall::ask, &stop);
            selection_to_new_connections(copy, many, "SERVES", ConflictHandling::Update);
            ran_to_its_end = true;
            EXPECT_EQ(copy.edge_count(), members.size());
            EXPECT_TRUE(copy.has_connection_type("SERVES"));
            EXPECT_EQ(copy.connection_type_infos().at("SERVES").target_type, "City");
        } catch (const Cancelled&) {
            stopped_before_writing = true;
            EXPECT_EQ(copy.edge_count(), 0u);
            EXPECT_FALSE(copy.has_connection_type("SERVES"));
            EXPECT_FALSE(copy.connection_type_infos().contains("SERVES"));
        }
    }
    // Across the eight stop points at least one run must stop early and at least one must run to
    // its end.
    EXPECT_TRUE(stopped_before_writing);
    EXPECT_TRUE(ran_to_its_end);
}

}  // namespace
}  // namespace tw
