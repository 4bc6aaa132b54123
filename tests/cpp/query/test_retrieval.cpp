// Unit tests of the read-out collectors: groups, titles, keys, property rows,
// connections and the DataFrame layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/query/retrieval.h"
#include "graph/query/selection.h"
#include "graph/query/whole_graph.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;

// Person 0 "Alice" (age 30), 1 "Bob" (Age 7), 2 "Alice" (no property),
// 3 Int64-titled, 4 "Carl" (a Company with name), then node 5 deleted.
class RetrievalTest : public ::testing::Test {
  protected:
    // Nodes take slots 0 to 5 in the order they are added here, which is why the property calls
    // below and the tests name nodes by plain indices. Removing node 5 at the end leaves a vacant
    // slot that the tests use as a stale entry. "age" and "Age" are interned as separate names, so
    // case matters when a field is read.
    void SetUp() override {
        person = graph.intern("Person");
        company = graph.intern("Company");
        age = graph.intern("age");
        Age = graph.intern("Age");
        name = graph.intern("name");
        knows = graph.intern("KNOWS");
        since = graph.intern("since");
        // The Int64 ids 10 to 15 are what the parent_id checks compare against, for example id 10
        // for node 0 and id 13 for node 3.
        add(person, 10, Value::string("Alice"));
        add(person, 11, Value::string("Bob"));
        add(person, 12, Value::string("Alice"));
        add(person, 13, Value::int64(99));
        add(company, 14, Value::string("Carl"));
        add(person, 15, Value::string("Gone"));
        graph.set_node_property(0, age, Value::int64(30));
        graph.set_node_property(1, Age, Value::int64(7));
        graph.set_node_property(4, name, Value::string("Carl Inc"));
        // The slot stays vacant rather than being reused, so kDeleted keeps naming a node that no
        // longer exists.
        graph.remove_node(kDeleted);
    }

    // Every node gets an Int64 id and the given title, which may be a String or another kind of
    // value.
    NodeIndex add(NameId type, int64_t id, Value title) {
        return graph.add_node(type, Value::int64(id), std::move(title));
    }

    // Adds to the last level. A second call with the same parent replaces that parent's group
    // instead of adding a new one.
    void select(std::optional<NodeIndex> parent, Nodes nodes) {
        selection.current_level().add_selection(parent, std::move(nodes));
    }

    // Copies the node list so EXPECT_EQ can compare it against a plain vector.
    static Nodes nodes_of(const NodeGroup& group) { return group.nodes; }

    // Matches the sixth add in SetUp, the one removed at its end.
    static constexpr NodeIndex kDeleted = 5;
    DirGraph graph;
    CurrentSelection selection;
    // Age and age are kept apart so the tests can show that property lookup matches case exactly.
    NameId person, company, age, Age, name, knows, since;
};

// ---- node groups ----

TEST_F(RetrievalTest, DirectLookupKeepsOrderAndRepeatsAndNeverNarrowsWideIndices) {
    // The index 4 appears twice to show that repeats are kept. 1'000'000'000 is past the last slot
    // and kDeleted is vacant. (1 << 32) | 1 has low 32 bits equal to 1 but must not be read as
    // node 1. Only 4, 4 and 0 survive, in the order given.
    const std::vector<uint64_t> indices = {4, 4, 1'000'000'000, kDeleted, (uint64_t(1) << 32) | 1,
                                           0};
    // The arguments are the graph, the selection, the level index, the direct indices and the
    // per-group limit. The direct indices make one group of their own.
    auto groups = collect_node_groups(graph, selection, std::nullopt, indices, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].header.parent_title, "Direct Lookup");
    // A direct lookup group has no parent slot, unlike a level group whose parent may be stale.
    EXPECT_FALSE(groups[0].header.parent_idx);
    EXPECT_EQ(nodes_of(groups[0]), (Nodes{4, 4, 0}));

    // When every index is unknown the result is no group at all, not one empty group.
    const std::vector<uint64_t> unknown = {kDeleted, 77, uint64_t(1) << 32};
    EXPECT_TRUE(collect_node_groups(graph, selection, std::nullopt, unknown, std::nullopt).empty());
}

TEST_F(RetrievalTest, EmptyChainStandsForTheWholeStoreInSlotOrder) {
    // With nothing selected and no chain started, every live node is listed in slot order under a
    // "Root" header. Slot 5 is skipped because it is vacant.
    auto groups = collect_node_groups(graph, selection, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].header.parent_title, "Root");
    EXPECT_EQ(nodes_of(groups[0]), (Nodes{0, 1, 2, 3, 4}));

    DirGraph empty;
    // An empty store gives no group even though a limit of 2 is given.
    EXPECT_TRUE(collect_node_groups(empty, selection, std::nullopt, std::nullopt, 2).empty());
}

TEST_F(RetrievalTest, PlanStepOrStaleEntryMeansTheChainIsNotEmpty) {
    CurrentSelection filtered;
    // A plan step, even one that reports 0 rows, marks the chain as started, so the whole-store
    // rule no longer applies and nothing is returned.
    filtered.add_plan_step(PlanStep("FILTER", std::nullopt, 0));
    EXPECT_FALSE(whole_graph_rule_applies(filtered));
    EXPECT_TRUE(
        collect_node_groups(graph, filtered, std::nullopt, std::nullopt, std::nullopt).empty());

    // A level that holds only a stale entry still yields its group, with the stale node filtered
    // out of it.
    select(std::nullopt, {kDeleted});
    EXPECT_FALSE(whole_graph_rule_applies(selection));
    auto groups = collect_node_groups(graph, selection, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0].nodes.empty());
}

TEST_F(RetrievalTest, AStepThatEmptiedTheLevelWithoutPlanStepMeansNothingIsSelected) {
    CurrentSelection cut;
    // The flag alone, without any plan step, is enough to turn the whole-store rule off.
    cut.chain_started = true;
    EXPECT_FALSE(whole_graph_rule_applies(cut));
    EXPECT_TRUE(collect_node_groups(graph, cut, std::nullopt, std::nullopt, std::nullopt).empty());
    // clear resets the flag, so the whole-store rule gives its single "Root" group again.
    cut.clear();
    EXPECT_EQ(collect_node_groups(graph, cut, std::nullopt, std::nullopt, std::nullopt).size(), 1u);
}

TEST_F(RetrievalTest, LevelGroupsAreTitledByTheirParent) {
    // The four groups come back in the order they were added. The stale kDeleted is dropped from
    // the member list of the group under 0.
    select(std::nullopt, {1});
    select(0, {1, kDeleted, 2});  // live String title
    select(kDeleted, {4});        // stale parent
    select(3, {0});               // Int64 title
    auto groups = collect_node_groups(graph, selection, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 4u);

    EXPECT_EQ(groups[0].header.parent_title, "Root");
    EXPECT_FALSE(groups[0].header.parent_idx);

    EXPECT_EQ(groups[1].header.parent_title, "Alice");
    EXPECT_EQ(groups[1].header.parent_type, person);
    EXPECT_TRUE(groups[1].header.parent_id->eq(Value::int64(10)));
    EXPECT_EQ(groups[1].header.parent_idx, 0u);
    EXPECT_EQ(nodes_of(groups[1]), (Nodes{1, 2}));

    // A vacant parent gives "Unknown" with no type or id, yet its slot number stays in parent_idx.
    EXPECT_EQ(groups[2].header.parent_title, "Unknown");
    EXPECT_FALSE(groups[2].header.parent_type);
    EXPECT_FALSE(groups[2].header.parent_id);
    EXPECT_EQ(groups[2].header.parent_idx, kDeleted);

    // A live parent whose title is Int64 is also titled "Unknown", but it still reports its type
    // and id, which here is 13.
    EXPECT_EQ(groups[3].header.parent_title, "Unknown");
    EXPECT_EQ(groups[3].header.parent_type, person);
    EXPECT_TRUE(groups[3].header.parent_id->eq(Value::int64(13)));
}

TEST_F(RetrievalTest, LimitCountsPerGroupAndZeroKeepsNoNode) {
    // The limit applies to each group separately: {1, 2, 3} is cut to {1} and {4, 0} to {4},
    // giving two nodes in all rather than one.
    select(0, {1, 2, 3});
    select(1, {4, 0});
    auto limited = collect_node_groups(graph, selection, std::nullopt, std::nullopt, 1);
    ASSERT_EQ(limited.size(), 2u);
    EXPECT_EQ(nodes_of(limited[0]), (Nodes{1}));
    EXPECT_EQ(nodes_of(limited[1]), (Nodes{4}));

    // A limit of 0 keeps every group but empties each one.
    auto none = collect_node_groups(graph, selection, std::nullopt, std::nullopt, 0);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].nodes.empty());
    EXPECT_TRUE(none[1].nodes.empty());

    // A source with live nodes still yields its group, cut to nothing.
    const std::vector<uint64_t> indices = {2, 3};
    // The direct lookup group is still returned under a zero limit because indices 2 and 3 are
    // live.
    auto direct = collect_node_groups(graph, selection, std::nullopt, indices, 0);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_TRUE(direct[0].nodes.empty());
    // A fresh selection falls under the whole-store rule, so a single empty "Root" group comes
    // back.
    auto whole = collect_node_groups(graph, CurrentSelection(), std::nullopt, std::nullopt, 0);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0].nodes.empty());
}

TEST_F(RetrievalTest, LevelIndexPicksALevelAndPastTheLastGivesNothing) {
    // Level 0 holds the root group {0}. emplace_back then makes a second level current, and the
    // group under 0 goes into that new level.
    select(std::nullopt, {0});
    selection.levels.emplace_back();
    selection.current_level().add_selection(0, {1, 2});
    // Level index 0 reads the first level rather than the current one. Index 2 is one past the
    // last of the two levels and gives no groups.
    auto first = collect_node_groups(graph, selection, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(nodes_of(first[0]), (Nodes{0}));
    EXPECT_TRUE(collect_node_groups(graph, selection, 2, std::nullopt, std::nullopt).empty());
}

TEST_F(RetrievalTest, CountLiveEntriesStopsAtTheLimit) {
    // The root group {0, kDeleted, 1, 1} holds three live entries, with the repeated 1 counted
    // twice. The group under 2 adds node 3, so the total is 4. Limits of 2 and 0 cap the count.
    select(std::nullopt, {0, kDeleted, 1, 1});
    select(2, {3});
    EXPECT_EQ(count_live_entries(graph, selection.current_level()), 4u);
    EXPECT_EQ(count_live_entries(graph, selection.current_level(), 2), 2u);
    EXPECT_EQ(count_live_entries(graph, selection.current_level(), 0), 0u);
}

// ---- group keys ----

struct KeyCase {
    // A null pointer here means no kind name is passed to group_key_kind at all.
    const char* parent_type;  // nullptr: absent
    GroupHeader header;
    std::string expected;
};

class GroupKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GroupKeyTest, KeyText) {
    const KeyCase& c = GetParam();
    // The optional kind name decides whether the key comes from the title, the id or the slot
    // index.
    const auto kind = group_key_kind(c.parent_type ? std::optional<std::string_view>(c.parent_type)
                                                   : std::nullopt);
    EXPECT_EQ(group_key(c.header, kind), c.expected);
}

// The type NameId(0) plays no part in the key. Only the title, id and index matter here.
GroupHeader with_parent(std::string title, Value id, NodeIndex idx) {
    return GroupHeader{std::move(title), NameId(0), std::move(id), idx};
}

// The cases show the following. With no kind, or with "ID" in upper case, the title is used, and
// an empty title gives "no_title". "idx" gives the slot number. A header without an id or index
// gives "no_id" or "no_idx". Float64 ids with whole values print with no fraction, even 1e20.
// Booleans and null print in their tagged form.
INSTANTIATE_TEST_SUITE_P(
    Keys, GroupKeyTest,
    ::testing::Values(
        KeyCase{nullptr, with_parent("Alice", Value::int64(1), 4), "Alice"},
        KeyCase{nullptr, with_parent("", Value::int64(1), 4), "no_title"},
        KeyCase{"title", root_header(), "Root"},
        KeyCase{"ID", with_parent("Bob", Value::int64(1), 4), "Bob"},
        KeyCase{"idx", with_parent("Bob", Value::int64(1), 4), "4"},
        KeyCase{"idx", root_header(), "no_idx"}, KeyCase{"id", root_header(), "no_id"},
        KeyCase{"id", direct_lookup_header(), "no_id"},
        KeyCase{"id", with_parent("x", Value::float64(3.0), 4), "3"},
        KeyCase{"id", with_parent("x", Value::float64(2.5), 4), "2.5"},
        KeyCase{"id", with_parent("x", Value::float64(1e20), 4), "100000000000000000000"},
        KeyCase{"id", with_parent("x", Value::unique_id(4294967295u), 4), "4294967295"},
        KeyCase{"id", with_parent("x", Value::int64(-7), 4), "-7"},
        KeyCase{"id", with_parent("x", Value::string("u-1"), 4), "u-1"},
        KeyCase{"id", with_parent("x", Value::boolean(true), 4), "Boolean(true)"},
        KeyCase{"id", with_parent("x", Value::null(), 4), "Null"}));

// Each repeat of a text gets the next number for that text. A number whose key is already taken
// anywhere in the list is passed over.
TEST(MakeKeysUnique, SuffixesCountPerTextAndSkipKeysInUse) {
    struct Case {
        std::vector<std::string> keys, expected;
    };
    // In the second case the real "Alice_2" becomes "Alice_2_2" because the second "Alice" took
    // "Alice_2" first. In the third case "Alice_2" is already taken, so the third "Alice" becomes
    // "Alice_3".
    const Case cases[] = {
        {{"Alice", "Alice", "Alice", "Bob"}, {"Alice", "Alice_2", "Alice_3", "Bob"}},
        // A made-up key never overwrites a group that really carries that key.
        {{"Alice", "Alice", "Alice_2"}, {"Alice", "Alice_2", "Alice_2_2"}},
        {{"Alice_2", "Alice", "Alice"}, {"Alice_2", "Alice", "Alice_3"}},
        {{"no_title", "no_title"}, {"no_title", "no_title_2"}},
        {{}, {}},
    };
    // make_keys_unique edits the vector in place, so each case works on a copy.
    for (const Case& c : cases) {
        std::vector<std::string> keys = c.keys;
        make_keys_unique(keys);
        EXPECT_EQ(keys, c.expected);
    }
}

// ---- property rows ----

TEST_F(RetrievalTest, PropertyRowsReadFieldsAndKeepStaleEntriesAsNull) {
    // The root group {0, kDeleted, 1} gives 3 rows, and the group under 3 gives 1 row.
    select(std::nullopt, {0, kDeleted, 1});
    select(3, {2});
    // Each requested name becomes one column, including the repeated "age". The values are stored
    // row by row, so there are 3 rows × 5 names = 15 values in the first group.
    const std::vector<std::string> names = {"id", "title", "age", "type", "age"};
    auto groups =
        collect_property_rows(graph, selection, std::nullopt, names, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, "Root");
    // The second group's parent, node 3, has an Int64 title, so the group is titled "Unknown".
    EXPECT_EQ(groups[1].title, "Unknown");
    ASSERT_EQ(groups[0].row_count, 3u);
    ASSERT_EQ(groups[0].values.size(), 15u);
    const auto& v = groups[0].values;
    // "id" and "title" read the node's own id and title. v[4] repeats v[2] because both columns
    // name "age".
    EXPECT_TRUE(v[0].eq(Value::int64(10)));
    EXPECT_TRUE(v[1].eq(Value::string("Alice")));
    EXPECT_TRUE(v[2].eq(Value::int64(30)));
    EXPECT_TRUE(v[3].is_null());  // "type" is a property name, not the node type
    EXPECT_TRUE(v[4].eq(Value::int64(30)));
    // The stale entry keeps its row, values 5 to 9, with every field null, so row positions still
    // line up with the level.
    for (size_t i = 5; i < 10; ++i) EXPECT_TRUE(v[i].is_null()) << i;  // stale entry
    // Values 10 to 14 belong to Bob, and index 12 is his "age" column.
    EXPECT_TRUE(v[12].is_null());                                      // Bob has "Age", not "age"
}

TEST_F(RetrievalTest, PropertyRowsLimitAndIndicesWorkPerGroupInLevelOrder) {
    // The root group has four entries, one of them stale, and the group under 0 has two.
    select(std::nullopt, {0, 1, 2, kDeleted});
    select(0, {3, 4});
    const std::vector<std::string> names = {"title"};

    // A limit of 0 still returns both groups, with no rows in either.
    auto none = collect_property_rows(graph, selection, std::nullopt, names, std::nullopt, 0);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].row_count + none[1].row_count, 0u);

    // Stale entries are chosen and counted like live ones.
    const std::vector<uint64_t> indices = {kDeleted, 2, 0, (uint64_t(1) << 32) | 3};
    auto picked = collect_property_rows(graph, selection, std::nullopt, names, indices, 2);
    ASSERT_EQ(picked.size(), 2u);
    ASSERT_EQ(picked[0].row_count, 2u);
    EXPECT_TRUE(picked[0].values[0].eq(Value::string("Alice")));  // node 0 before node 2
    EXPECT_TRUE(picked[0].values[1].eq(Value::string("Alice")));
    EXPECT_EQ(picked[1].title, "Alice");
    EXPECT_EQ(picked[1].row_count, 0u);  // a wide index never names node 3

    // An empty name list still counts every entry as a row, the stale one included, but stores no
    // values.
    auto empty_fields =
        collect_property_rows(graph, selection, std::nullopt, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(empty_fields[0].row_count, 4u);
    EXPECT_TRUE(empty_fields[0].values.empty());
    // Level 1 is past the only level, so nothing is returned.
    EXPECT_TRUE(
        collect_property_rows(graph, selection, 1, names, std::nullopt, std::nullopt).empty());
}

// ---- connections ----

TEST_F(RetrievalTest, ConnectionsListEachDirectionNewestFirst) {
    // Node 0 has outgoing edges e01, e02 and e00, and incoming edges e30 and e00. The self-loop
    // e00 counts in both directions.
    const EdgeIndex e01 = graph.add_edge(0, 1, knows);
    const EdgeIndex e02 = graph.add_edge(0, 2, knows);
    const EdgeIndex e30 = graph.add_edge(3, 0, knows);
    const EdgeIndex e00 = graph.add_edge(0, 0, knows);
    // Node 4 has no edge and kDeleted is stale, so the root group keeps only node 0. The group
    // under the stale parent stays, titled "Unknown", with no nodes.
    select(std::nullopt, {0, 4, kDeleted});
    select(kDeleted, {4});

    auto collected = collect_connection_groups(graph, selection, std::nullopt, std::nullopt);
    ASSERT_EQ(collected.groups.size(), 2u);
    ASSERT_EQ(collected.groups[0].nodes.size(), 1u);  // node 4 has no connection
    EXPECT_TRUE(collected.groups[1].nodes.empty());
    EXPECT_EQ(collected.groups[1].header.parent_title, "Unknown");

    // first is an offset into the shared entries list. The node's incoming entries come first,
    // followed by its outgoing ones.
    const NodeConnections& node = collected.groups[0].nodes[0];
    EXPECT_EQ(node.node, 0u);
    ASSERT_EQ(node.incoming, 2u);
    ASSERT_EQ(node.outgoing, 3u);
    std::vector<EdgeIndex> edges;
    std::vector<NodeIndex> others;
    for (uint32_t i = 0; i < node.incoming + node.outgoing; ++i) {
        edges.push_back(collected.entries[node.first + i].edge);
        others.push_back(collected.entries[node.first + i].other);
    }
    // Within each direction the newest edge comes first: incoming e00, e30, then outgoing e00,
    // e02, e01. For the self-loop, other is node 0 itself.
    EXPECT_EQ(edges, (std::vector<EdgeIndex>{e00, e30, e00, e02, e01}));
    EXPECT_EQ(others, (Nodes{0, 3, 0, 2, 1}));
}

TEST_F(RetrievalTest, ConnectionIndicesFormOneDirectLookupGroup) {
    // Only nodes 1 and 2 have an edge, so 4 drops out. The wide index does not name node 1.
    // Repeats of 2 are kept in the given order, and the selected node 0 is not used.
    graph.add_edge(1, 2, knows);
    select(std::nullopt, {0});
    const std::vector<uint64_t> indices = {2, 4, (uint64_t(1) << 32) | 1, 1, 2};
    auto collected = collect_connection_groups(graph, selection, std::nullopt, indices);
    ASSERT_EQ(collected.groups.size(), 1u);
    EXPECT_EQ(collected.groups[0].header.parent_title, "Direct Lookup");
    Nodes nodes;
    for (const auto& n : collected.groups[0].nodes) nodes.push_back(n.node);
    EXPECT_EQ(nodes, (Nodes{2, 1, 2}));

    CurrentSelection fresh;
    // Unlike collect_node_groups, a fresh selection yields no group here, even though nodes 1 and
    // 2 have a connection.
    auto none = collect_connection_groups(graph, fresh, std::nullopt, std::nullopt);
    ASSERT_EQ(none.groups.size(), 0u);
}

// ---- data frame layout ----

TEST_F(RetrievalTest, FrameLayoutRowsAndSortedPresentPropertyNames) {
    // Giving node 3 a name adds a "name" column to the Person table even though node 3 is not
    // selected.
    graph.set_node_property(3, name, Value::string("x"));
    // The rows keep the level order and repeat node 4, which is selected twice. The stale entry is
    // dropped.
    select(std::nullopt, {4, 1, kDeleted, 0});
    select(0, {4});
    FrameLayout layout = frame_layout(graph, selection);
    EXPECT_EQ(layout.rows, (Nodes{4, 1, 0, 4}));
    // Person has a "name" column (node 3), but no selected Person holds it.
    ASSERT_EQ(layout.properties, (std::vector<NameId>{Age, age, name}));
    // column_of is indexed by a type's table and then by position in properties. kNoColumn marks a
    // property the table does not hold.
    const uint32_t person_table = graph.node_table_index(0);
    const uint32_t company_table = graph.node_table_index(4);
    EXPECT_EQ(layout.column_of[company_table][0], kNoColumn);
    EXPECT_NE(layout.column_of[company_table][2], kNoColumn);
    EXPECT_NE(layout.column_of[person_table][0], kNoColumn);
    EXPECT_NE(layout.column_of[person_table][2], kNoColumn);

    // A fresh selection gives no rows; the whole-store rule is not used for the layout.
    EXPECT_TRUE(frame_layout(graph, CurrentSelection()).rows.empty());
}

}  // namespace
}  // namespace tw
