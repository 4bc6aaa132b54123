// Node batches, conflict modes, node loading from a column store, the type
// lookup and the choice of columns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/column_store.h"
#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "error_of.h"
#include "graph/load/column_selection.h"
#include "graph/load/node_batch.h"
#include "graph/load/node_loading.h"
#include "graph/store/type_lookup.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

// Shorthand for an absent cell. The tests treat it differently from Value::null(): an absent
// property cell leaves the property unset, and an absent id cell makes the row skipped.
Value A() {
    return Value::absent();
}

// The type is also passed separately to add_column in store_of. ColumnStore refuses a declared
// type that differs from the data's own type, so the two must agree.
ColumnData cells(ColumnType type, std::vector<Value> values) {
    return {type, std::move(values)};
}

// A store with an id column "id" and the given further columns.
ColumnStore store_of(ColumnData ids, std::vector<std::pair<std::string, ColumnData>> columns = {}) {
    // The id column is added first, so it sits at store position 0. The further columns follow at
    // positions 1, 2 and so on, in the order given.
    ColumnStore store;
    store.add_column("id", ids.type, std::move(ids));
    for (auto& [name, data] : columns) store.add_column(name, data.type, std::move(data));
    return store;
}

// Every spec loads the type "Person" keyed by the column "id". A missing title field keeps
// existing titles on update, and a missing mode parses as Update.
NodeLoadSpec spec_of(std::optional<std::string> title = std::nullopt,
                     std::optional<std::string> mode = std::nullopt) {
    return NodeLoadSpec{"Person", "id", std::move(title), std::move(mode)};
}

// Builds a fresh TypeLookup on every call, so it sees nodes created since the last call. On a miss
// it records a test failure but returns kNoIndex, so the test keeps running.
NodeIndex find(const DirGraph& graph, const Value& id, std::string_view type = "Person") {
    auto n = TypeLookup::build(graph, type).find_by_id(id);
    EXPECT_TRUE(n.has_value()) << debug_text(id);
    return n.value_or(kNoIndex);
}

// A nullptr result means the node has no such property. The tests rely on this to check that
// absent cells were not stored.
const Value* prop(const DirGraph& graph, NodeIndex n, std::string_view name) {
    return graph.node_property(n, name);
}

// ---------------------------------------------------------------------------
// Conflict modes

TEST(ConflictHandling, ParsesTheFourExactTexts) {
    // Leaving the mode out selects Update, the default named in the error text.
    EXPECT_EQ(parse_conflict_handling(std::nullopt), ConflictHandling::Update);
    EXPECT_EQ(parse_conflict_handling("update"), ConflictHandling::Update);
    EXPECT_EQ(parse_conflict_handling("replace"), ConflictHandling::Replace);
    EXPECT_EQ(parse_conflict_handling("skip"), ConflictHandling::Skip);
    EXPECT_EQ(parse_conflict_handling("preserve"), ConflictHandling::Preserve);
    // Matching is exact. A capitalised name, a leading space and the empty string are all refused
    // with the same message, which quotes the bad text back.
    for (std::string bad : {"Update", " skip", ""}) {
        EXPECT_EQ(error_of([&] { parse_conflict_handling(bad); }),
                  "Unknown conflict handling mode: '" + bad +
                      "'. Valid options: 'update' (default), 'replace', 'skip', 'preserve'");
    }
}

// One row of the conflict table. The fields give the starting title and the expected title, age,
// city and count after one update.
struct ModeCase {
    ConflictHandling mode;
    // When true, the node starts with a null title instead of "Old". This lets Preserve be seen
    // filling a missing title.
    bool old_title_null;
    const char* title;  // expected title afterwards
    // The expected age afterwards. nullopt means the update removed the property.
    std::optional<int64_t> age;
    const char* city;
    // Whether update() returns true and the batch's updated count becomes 1.
    bool counted;
};

class ConflictModes : public testing::TestWithParam<ModeCase> {};

// The node has title Old (or Null), age 30 and city X; the update carries the
// title New, no age, city Y and a new property.
TEST_P(ConflictModes, ApplyToAnExistingNode) {
    const ModeCase& c = GetParam();
    DirGraph graph;
    // A separate setup batch creates the node, so the later batch's stats count only the update
    // under test.
    NodeBatch setup(graph, 1);
    const NameId type = graph.intern("Person");
    PropertyPlan plan =
        setup.plan(type, {graph.intern("age"), graph.intern("city"), graph.intern("new")});
    // Starts with age 30 and city X. The "new" cell is absent, so that property is not set.
    std::vector<Value> initial{I(30), S("X"), A()};
    const NodeIndex n =
        setup.create(plan, U(1), c.old_title_null ? Value::null() : S("Old"), initial);

    // The update gets its own plan over the same three property names. The carried values line up
    // with those names by position.
    NodeBatch batch(graph, 1);
    PropertyPlan update_plan =
        batch.plan(type, {graph.intern("age"), graph.intern("city"), graph.intern("new")});
    // Age absent, city Y and a first value for "new". So the modes differ on the absent age, the
    // changed city and the added property.
    std::vector<Value> carried{A(), S("Y"), I(1)};
    Value title = S("New");
    // The return value and the finish() count must agree: 1 when counted, 0 for Skip.
    EXPECT_EQ(batch.update(update_plan, n, &title, carried, c.mode), c.counted);
    const BatchStats stats = batch.finish();
    EXPECT_EQ(stats.updated, c.counted ? 1u : 0u);

    if (c.title) {
        EXPECT_EQ(value_to_string(graph.node_title(n)), c.title);
    } else {
        EXPECT_TRUE(graph.node_title(n).is_null());
    }
    const Value* age = prop(graph, n, "age");
    ASSERT_EQ(age != nullptr, c.age.has_value());
    if (age) {
        EXPECT_TRUE(age->eq(I(*c.age)));
    }
    EXPECT_EQ(value_to_string(*prop(graph, n, "city")), c.city);
    const Value* added = prop(graph, n, "new");
    // "new" is missing before the update. It is added in every mode except Skip, including
    // Preserve, which keeps only existing values.
    EXPECT_EQ(added != nullptr, c.mode != ConflictHandling::Skip);
}

// Replace drops the age because the update's cell is absent, while Update keeps 30. Preserve keeps
// Old and X but still counts as an update. A null old title counts as missing, so Preserve fills
// in New. Skip changes nothing and returns false.
INSTANTIATE_TEST_SUITE_P(
    NodeBatch, ConflictModes,
    testing::Values(ModeCase{ConflictHandling::Replace, false, "New", std::nullopt, "Y", true},
                    ModeCase{ConflictHandling::Update, false, "New", 30, "Y", true},
                    ModeCase{ConflictHandling::Preserve, false, "Old", 30, "X", true},
                    ModeCase{ConflictHandling::Preserve, true, "New", 30, "X", true},
                    ModeCase{ConflictHandling::Skip, false, "Old", 30, "X", false}));

TEST(NodeBatch, UpdateWithoutTitleLeavesTheTitle) {
    DirGraph graph;
    NodeBatch batch(graph, 2);
    PropertyPlan plan = batch.plan(graph.intern("Person"), {});
    const NodeIndex n = batch.create(plan, U(1), S("Old"), {});
    // A nullptr title leaves the existing title untouched even under Replace. The call still
    // reports the update as counted.
    EXPECT_TRUE(batch.update(plan, n, nullptr, {}, ConflictHandling::Replace));
    EXPECT_EQ(value_to_string(graph.node_title(n)), "Old");
}

// An update aimed at a removed node's vacant slot, or at index 1000 where no slot exists, creates
// nothing and is not counted.
TEST(NodeBatch, UpdatesOfVacantOrUnknownSlotsAreDropped) {
    DirGraph graph;
    const NodeIndex n = graph.add_node(graph.intern("Person"), U(1), S("a"));
    graph.remove_node(n);
    NodeBatch batch(graph, 2);
    batch.push(NodeUpdate{S("x"), {{"age", I(1)}}, n, ConflictHandling::Update});
    batch.push(NodeUpdate{S("x"), {{"age", I(1)}}, 1000, ConflictHandling::Update});
    const BatchStats stats = batch.finish();
    EXPECT_EQ(stats.created, 0u);
    EXPECT_EQ(stats.updated, 0u);
}

// find() succeeds before finish(), so a pushed NodeData is already in the graph and the following
// NodeUpdate can address it by index.
TEST(NodeBatch, SelfContainedActionsCreateAndUpdate) {
    DirGraph graph;
    NodeBatch batch(graph, 2);
    batch.push(NodeData{U(1), S("a"), "Person", {{"age", I(3)}}});
    const NodeIndex n = find(graph, U(1));
    batch.push(NodeUpdate{std::nullopt, {{"city", S("Y")}}, n, ConflictHandling::Update});
    const BatchStats stats = batch.finish();
    EXPECT_EQ(stats.created, 1u);
    EXPECT_EQ(stats.updated, 1u);
    EXPECT_TRUE(prop(graph, n, "age")->eq(I(3)));
    EXPECT_TRUE(prop(graph, n, "city")->eq(S("Y")));
}

// rows is the size hint given to the NodeBatch constructor, and batches is the expected chunk
// count from finish().
struct ChunkCase {
    size_t rows;
    size_t creates;
    size_t updates;
    uint64_t batches;
};

class BatchChunks : public testing::TestWithParam<ChunkCase> {};

// Created nodes are counted in chunks of 1000, with at least one chunk even when nothing is
// created. Updates add no chunks. So 2500 creates give 3, 2000 give 2, 999 give 1, 0 give 1, and
// 5000 updates give 1.
TEST_P(BatchChunks, CountsChunksOfAThousandNewNodes) {
    const ChunkCase& c = GetParam();
    DirGraph graph;
    const NodeIndex existing = graph.add_node(graph.intern("Person"), U(0), S("x"));
    NodeBatch batch(graph, c.rows);
    PropertyPlan plan = batch.plan(graph.intern("Person"), {});
    for (size_t i = 0; i < c.creates; ++i) {
        batch.create(plan, U(static_cast<uint32_t>(i + 1)), Value::null(), {});
    }
    for (size_t i = 0; i < c.updates; ++i) {
        batch.update(plan, existing, nullptr, {}, ConflictHandling::Update);
    }
    const BatchStats stats = batch.finish();
    EXPECT_EQ(stats.batches, c.batches);
    EXPECT_EQ(stats.created, c.creates);
    EXPECT_EQ(stats.updated, c.updates);
    // The capacity is twice the hint, capped at 1000 rows. For example a hint of 2500 gives 2000,
    // 999 gives 1998 and 0 gives 0.
    EXPECT_EQ(stats.capacity, 2 * std::min<size_t>(c.rows, 1000));
}

INSTANTIATE_TEST_SUITE_P(NodeBatch, BatchChunks,
                         testing::Values(ChunkCase{0, 0, 0, 1}, ChunkCase{999, 999, 0, 1},
                                         ChunkCase{2500, 2500, 0, 3}, ChunkCase{2000, 2000, 0, 2},
                                         ChunkCase{5000, 0, 5000, 1}));

// create() does not look for an existing id: both creates of id 7 make nodes. The id index that
// already exists for Person then maps 7 to the later node. No index is built for Other, which had
// none.
TEST(NodeBatch, NewNodesJoinAnExistingIdIndexOnly) {
    DirGraph graph;
    const NameId indexed = graph.intern("Person");
    graph.build_id_index(indexed);
    NodeBatch batch(graph, 3);
    PropertyPlan plan = batch.plan(indexed, {});
    batch.create(plan, U(7), Value::null(), {});
    const NodeIndex second = batch.create(plan, U(7), Value::null(), {});
    PropertyPlan other = batch.plan(graph.intern("Other"), {});
    batch.create(other, U(7), Value::null(), {});
    batch.finish();
    ASSERT_NE(graph.built_id_index(indexed), nullptr);
    EXPECT_EQ(graph.built_id_index(indexed)->at(U(7)), second);
    EXPECT_EQ(graph.built_id_index(graph.intern("Other")), nullptr);
}

// ---------------------------------------------------------------------------
// Index upkeep

class IndexedLoad : public testing::Test {
  protected:
    // Nodes 1 (red) and 2 (blue) are loaded before either index exists, and neither node has a
    // size. The tests check what loads do to index entries made when the indexes were created.
    void SetUp() override {
        load({U(1), U(2)}, {S("red"), S("blue")}, std::nullopt);
        type = graph.intern("Person");
        colour = graph.intern("colour");
        size = graph.intern("size");
        graph.create_index(type, colour);
        graph.create_composite_index(type, {colour, size});
    }
    // The size column is added only when sizes are given. The mode is passed as text, so it goes
    // through the same parsing as user input.
    NodeOperationReport load(std::vector<Value> ids, std::vector<Value> colours,
                             std::optional<std::string> mode, std::vector<Value> sizes = {}) {
        std::vector<std::pair<std::string, ColumnData>> columns;
        columns.emplace_back("colour", cells(ColumnType::String, std::move(colours)));
        if (!sizes.empty())
            columns.emplace_back("size", cells(ColumnType::Int64, std::move(sizes)));
        return load_nodes(graph,
                          store_of(cells(ColumnType::UniqueId, std::move(ids)), std::move(columns)),
                          spec_of(std::nullopt, std::move(mode)));
    }
    // An index with no entry for the value gives nullptr; this turns that into an empty list so
    // the test can compare directly.
    std::vector<NodeIndex> by_colour(std::string_view value) {
        const auto* nodes = graph.lookup_by_index(type, colour, S(value));
        return nodes ? *nodes : std::vector<NodeIndex>{};
    }
    std::vector<NodeIndex> by_pair(std::string_view value, Value size_value) {
        const auto* nodes =
            graph.lookup_by_composite_index(type, {colour, size}, {S(value), size_value});
        return nodes ? *nodes : std::vector<NodeIndex>{};
    }

    DirGraph graph;
    NameId type{}, colour{}, size{};
};

TEST_F(IndexedLoad, NewNodesAreFiled) {
    // Node 3 is red with size 5. Node 4 has an absent colour and size 6.
    load({U(3), U(4)}, {S("red"), A()}, std::nullopt, {I(5), I(6)});
    const NodeIndex three = find(graph, U(3));
    const NodeIndex four = find(graph, U(4));
    // The new red node is filed after node 1 in the existing red entry.
    EXPECT_EQ(by_colour("red"), (std::vector<NodeIndex>{find(graph, U(1)), three}));
    EXPECT_EQ(by_pair("red", I(5)), std::vector<NodeIndex>{three});
    // An absent colour is filed in the composite index under null, paired with the node's size.
    const auto* null_colour =
        graph.lookup_by_composite_index(type, {colour, size}, {Value::null(), I(6)});
    ASSERT_NE(null_colour, nullptr);
    EXPECT_EQ(*null_colour, std::vector<NodeIndex>{four});
}

TEST_F(IndexedLoad, UpdatesMoveNodesBetweenEntries) {
    // Under update, node 1 changes from red to blue and gains size 9. It must leave the red entry
    // and join the blue one, after node 2.
    load({U(1)}, {S("blue")}, "update", {I(9)});
    const NodeIndex one = find(graph, U(1));
    EXPECT_TRUE(by_colour("red").empty());
    EXPECT_EQ(by_colour("blue"), (std::vector<NodeIndex>{find(graph, U(2)), one}));
    EXPECT_EQ(by_pair("blue", I(9)), std::vector<NodeIndex>{one});
}

// Preserve keeps the existing colour red, so node 1 stays under red. The size was missing, so it
// is added, and node 1 is filed under red with 9 in the composite index.
TEST_F(IndexedLoad, PreserveFilesOnlyAddedProperties) {
    load({U(1)}, {S("blue")}, "preserve", {I(9)});
    const NodeIndex one = find(graph, U(1));
    EXPECT_EQ(by_colour("red"), std::vector<NodeIndex>{one});
    EXPECT_EQ(by_pair("red", I(9)), std::vector<NodeIndex>{one});
}

TEST_F(IndexedLoad, ReplaceUnfilesDroppedProperties) {
    // Replace with an absent colour removes the property.
    load({U(1)}, {A()}, "replace", {I(9)});
    const NodeIndex one = find(graph, U(1));
    EXPECT_EQ(prop(graph, one, "colour"), nullptr);
    // Node 1 leaves the red entry. The composite index refiles it under null colour with the new
    // size 9.
    EXPECT_TRUE(by_colour("red").empty());
    const auto* refiled =
        graph.lookup_by_composite_index(type, {colour, size}, {Value::null(), I(9)});
    ASSERT_NE(refiled, nullptr);
    EXPECT_EQ(*refiled, std::vector<NodeIndex>{one});
}

// Fresh has an index on colour but no nodes yet. Loading both rows of a new type still files each
// of them into that index.
TEST_F(IndexedLoad, WholeColumnLoadsOfAFreshIndexedTypeAreFiled) {
    const NameId fresh = graph.intern("Fresh");
    graph.create_index(fresh, colour);
    ColumnStore store = store_of(cells(ColumnType::UniqueId, {U(1), U(2)}),
                                 {{"colour", cells(ColumnType::String, {S("red"), S("red")})}});
    load_nodes(graph, std::move(store), NodeLoadSpec{"Fresh", "id", std::nullopt, std::nullopt});
    const auto* nodes = graph.lookup_by_index(fresh, colour, S("red"));
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(nodes->size(), 2u);
}

// ---------------------------------------------------------------------------
// Node loading

TEST(LoadNodes, CreatesThenUpdatesWithTitles) {
    DirGraph graph;
    // No title field is given, so each new node takes its id as its title. The absent age of row 2
    // is not stored.
    auto first = load_nodes(graph,
                            store_of(cells(ColumnType::UniqueId, {U(1), U(2), U(3)}),
                                     {{"age", cells(ColumnType::Int64, {I(10), A(), I(30)})}}),
                            spec_of());
    EXPECT_EQ(first.operation, "add_nodes");
    EXPECT_EQ(first.nodes_created, 3u);
    EXPECT_TRUE(first.errors.empty());
    const NodeIndex two = find(graph, U(2));
    EXPECT_TRUE(graph.node_title(two).eq(U(2)));
    EXPECT_EQ(prop(graph, two, "age"), nullptr);

    // Without a title field existing titles stay; with one they are replaced.
    auto again = load_nodes(graph, store_of(cells(ColumnType::UniqueId, {U(2)})), spec_of());
    EXPECT_EQ(again.nodes_updated, 1u);
    EXPECT_TRUE(graph.node_title(two).eq(U(2)));
    // With a title column every listed row's title is replaced. Row 3's absent cell gives it a
    // null title, and no new nodes are made.
    auto titled = load_nodes(graph,
                             store_of(cells(ColumnType::UniqueId, {U(2), U(3)}),
                                      {{"name", cells(ColumnType::String, {S("Bo"), A()})}}),
                             spec_of("name"));
    EXPECT_EQ(titled.nodes_updated, 2u);
    EXPECT_TRUE(graph.node_title(two).eq(S("Bo")));
    EXPECT_TRUE(graph.node_title(find(graph, U(3))).is_null());
    EXPECT_EQ(graph.node_count(), 3u);
}

// A load of a few rows into a large type looks its ids up in the type's id
// index (built once, then kept current by the batch) instead of a pass over
// the type per load; a load of many rows keeps to its snapshot and builds none.
TEST(LoadNodes, AFewRowsIntoALargeTypeAreLookedUpInItsIdIndex) {
    DirGraph graph;
    std::vector<Value> ids;
    for (uint32_t i = 0; i < 100; ++i) ids.push_back(U(i));
    // The first load creates 100 nodes and builds no id index for the type.
    load_nodes(graph, store_of(cells(ColumnType::UniqueId, ids)), spec_of());
    const NameId type = graph.intern("Person");
    EXPECT_EQ(graph.built_id_index(type), nullptr);

    // Int64 5 is the loaded UniqueId 5; 500 is new, and its second row finds it.
    auto one = load_nodes(graph,
                          store_of(cells(ColumnType::Int64, {I(5), I(500), I(500)}),
                                   {{"age", cells(ColumnType::Int64, {I(1), I(2), I(3)})}}),
                          spec_of());
    EXPECT_EQ(one.nodes_created, 1u);
    EXPECT_EQ(one.nodes_updated, 2u);
    const IdIndex* index = graph.built_id_index(type);
    ASSERT_NE(index, nullptr);
    // The index built for this load covers the 100 earlier nodes plus the new 500: 101 entries.
    EXPECT_EQ(index->size(), 101u);
    EXPECT_EQ(prop(graph, find(graph, U(5)), "age")->as_int64(), 1);
    EXPECT_EQ(prop(graph, find(graph, I(500)), "age")->as_int64(), 3);

    DirGraph other;
    load_nodes(other, store_of(cells(ColumnType::UniqueId, ids)), spec_of());
    std::vector<Value> half(ids.begin(), ids.begin() + 50);
    // Reloading 50 of 100 existing ids updates all 50 and leaves the type without an id index.
    auto many = load_nodes(other, store_of(cells(ColumnType::UniqueId, half)), spec_of());
    EXPECT_EQ(many.nodes_updated, 50u);
    EXPECT_EQ(other.built_id_index(type), nullptr);
}

// One mode's expected outcome when a second row repeats the id of the first.
struct DuplicateCase {
    const char* mode;
    uint64_t updated;
    const char* name;  // the node's title afterwards
    bool has_age;      // the first row's property
};

class DuplicateIds : public testing::TestWithParam<DuplicateCase> {};

// Rows 7 (age 1, title a) and 7 (city X, title b): one node, the second row
// applied to it under the load's mode.
TEST_P(DuplicateIds, LaterRowsUpdateTheNodeMadeByAnEarlierRow) {
    const DuplicateCase& c = GetParam();
    DirGraph graph;
    auto report = load_nodes(graph,
                             store_of(cells(ColumnType::UniqueId, {U(7), U(7)}),
                                      {{"name", cells(ColumnType::String, {S("a"), S("b")})},
                                       {"age", cells(ColumnType::Int64, {I(1), A()})},
                                       {"city", cells(ColumnType::String, {A(), S("X")})}}),
                             spec_of("name", c.mode));
    EXPECT_EQ(report.nodes_created, 1u);
    EXPECT_EQ(report.nodes_updated, c.updated);
    EXPECT_EQ(graph.node_count(), 1u);
    const NodeIndex n = find(graph, U(7));
    EXPECT_EQ(value_to_string(graph.node_title(n)), c.name);
    EXPECT_EQ(prop(graph, n, "age") != nullptr, c.has_age);
}

INSTANTIATE_TEST_SUITE_P(LoadNodes, DuplicateIds,
                         testing::Values(DuplicateCase{"update", 1, "b", true},
                                         DuplicateCase{"replace", 1, "b", false},
                                         DuplicateCase{"preserve", 1, "a", true},
                                         DuplicateCase{"skip", 0, "a", true}));

// Text ids are matched within one load as well: the second "k" updates the node made by the first.
TEST(LoadNodes, DuplicateTextIdsAlsoMakeOneNode) {
    DirGraph graph;
    auto report =
        load_nodes(graph, store_of(cells(ColumnType::String, {S("k"), S("j"), S("k")})), spec_of());
    EXPECT_EQ(report.nodes_created, 2u);
    EXPECT_EQ(report.nodes_updated, 1u);
    EXPECT_EQ(graph.node_count(), 2u);
}

// Row 2 has no id and is skipped. Rows 1 and 3 still match as the same node 7, so its age becomes
// 3 under the default update. Node 8's absent age is not stored.
TEST(LoadNodes, RowsWithoutIdsDropOutBeforeRepeatedIdsAreMatched) {
    DirGraph graph;
    auto report = load_nodes(graph,
                             store_of(cells(ColumnType::UniqueId, {U(7), A(), U(7), U(8)}),
                                      {{"age", cells(ColumnType::Int64, {I(1), I(2), I(3), A()})}}),
                             spec_of());
    EXPECT_EQ(report.nodes_created, 2u);
    EXPECT_EQ(report.nodes_updated, 1u);
    EXPECT_EQ(report.nodes_skipped, 1u);
    EXPECT_TRUE(prop(graph, find(graph, U(7)), "age")->eq(I(3)));
    EXPECT_EQ(prop(graph, find(graph, U(8)), "age"), nullptr);
}

// Int64 5 finds UniqueId node 5. The value 2^32 + 5, whose low 32 bits are also 5, does not match
// it and creates a new node.
TEST(LoadNodes, Int64IdsFindUniqueIdNodes) {
    DirGraph graph;
    load_nodes(graph, store_of(cells(ColumnType::UniqueId, {U(5)})), spec_of());
    auto report = load_nodes(
        graph, store_of(cells(ColumnType::Int64, {I(5), I((int64_t(1) << 32) + 5)})), spec_of());
    EXPECT_EQ(report.nodes_updated, 1u);
    EXPECT_EQ(report.nodes_created, 1u);
}

// All rows with a missing id are reported together in one message that gives their count and the
// id field's name.
TEST(LoadNodes, MissingIdsAreSkippedWithOneSummary) {
    DirGraph graph;
    auto report =
        load_nodes(graph, store_of(cells(ColumnType::UniqueId, {A(), U(1), A()})), spec_of());
    EXPECT_EQ(report.nodes_skipped, 2u);
    EXPECT_EQ(report.nodes_created, 1u);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0],
              "Skipped 2 rows: could not parse ID field 'id'. If IDs are strings, pass "
              "column_types={'id': 'string'}");
}

// Slot a is freed first and then slot b. New nodes take b first, then a, and Person's node list
// follows that order.
TEST(LoadNodes, ReusesVacantSlotsMostRecentFirst) {
    DirGraph graph;
    load_nodes(graph, store_of(cells(ColumnType::UniqueId, {U(1), U(2), U(3)})),
               NodeLoadSpec{"Old", "id", std::nullopt, std::nullopt});
    const NodeIndex a = find(graph, U(1), "Old");
    const NodeIndex b = find(graph, U(3), "Old");
    graph.remove_node(a);
    graph.remove_node(b);
    load_nodes(graph, store_of(cells(ColumnType::UniqueId, {U(10), U(11)})), spec_of());
    EXPECT_EQ(find(graph, U(10)), b);
    EXPECT_EQ(find(graph, U(11)), a);
    EXPECT_EQ(graph.nodes_of_type(graph.intern("Person")), (std::vector<NodeIndex>{b, a}));
}

// The second load's id and age types differ from the recorded schema. Each mismatch is reported in
// column order, the load still goes ahead, and the schema then records the new types.
TEST(LoadNodes, RecordsColumnTypesAndReportsChanges) {
    DirGraph graph;
    load_nodes(
        graph,
        store_of(cells(ColumnType::UniqueId, {U(1)}), {{"age", cells(ColumnType::Int64, {I(1)})}}),
        spec_of());
    auto report = load_nodes(graph,
                             store_of(cells(ColumnType::String, {S("x")}),
                                      {{"age", cells(ColumnType::Float64, {Value::float64(1.5)})}}),
                             spec_of());
    EXPECT_EQ(report.errors,
              (std::vector<std::string>{
                  "Type mismatch for property 'id': existing schema has 'UniqueId', but data "
                  "has 'String'",
                  "Type mismatch for property 'age': existing schema has 'Int64', but data has "
                  "'Float64'"}));
    EXPECT_EQ(graph.node_type_infos().at("Person"),
              (TypeNameMap{{"id", "String"}, {"age", "Float64"}}));
}

TEST(LoadNodes, RefusalsComeBeforeAnyChange) {
    DirGraph graph;
    // Builds a new store for each call, since load_nodes takes the store and consumes it.
    auto store = [] {
        return store_of(cells(ColumnType::UniqueId, {U(1)}),
                        {{"age", cells(ColumnType::Int64, {I(1)})}});
    };
    // Each refusal throws. The checks after it show that the graph has no recorded type info and
    // no nodes, so none of the refused loads changed anything.
    EXPECT_EQ(error_of([&] { load_nodes(graph, store(), spec_of("name")); }),
              "Column 'name' not found");
    EXPECT_EQ(error_of([&] { load_nodes(graph, store(), spec_of(std::nullopt, "Skip")); }),
              "Unknown conflict handling mode: 'Skip'. Valid options: 'update' (default), "
              "'replace', 'skip', 'preserve'");
    EXPECT_EQ(error_of([&] {
                  load_nodes(graph, store(), NodeLoadSpec{"", "id", std::nullopt, std::nullopt});
              }),
              "Node type cannot be empty");
    EXPECT_EQ(
        error_of([&] {
            load_nodes(graph, store(), NodeLoadSpec{"Person", "key", std::nullopt, std::nullopt});
        }),
        "Column 'key' not found in DataFrame. Available columns: [id, age]");
    EXPECT_TRUE(graph.node_type_infos().empty());
    EXPECT_EQ(graph.node_count(), 0u);
}

TEST(LoadNodes, AnEmptyStoreLoadsNothing) {
    DirGraph graph;
    // An empty id column creates, updates and skips nothing, and no type list is created.
    auto report = load_nodes(graph, store_of(cells(ColumnType::UniqueId, {})), spec_of());
    EXPECT_EQ(report.nodes_created + report.nodes_updated + report.nodes_skipped, 0u);
    EXPECT_TRUE(graph.type_lists().empty());
}

TEST(LoadNodes, WholeColumnLoadsKeepEveryCell) {
    DirGraph graph;
    // Building Person's id index before the load means the new nodes must be added to it.
    graph.build_id_index(graph.intern("Person"));
    auto report = load_nodes(graph,
                             store_of(cells(ColumnType::UniqueId, {U(9), U(4)}),
                                      {{"name", cells(ColumnType::String, {S("n"), A()})},
                                       {"age", cells(ColumnType::Int64, {A(), I(2)})},
                                       {"empty", cells(ColumnType::Int64, {A(), A()})}}),
                             spec_of("name"));
    // Absent title and age cells leave a null title and an unset property.
    EXPECT_EQ(report.nodes_created, 2u);
    const NodeIndex nine = find(graph, U(9));
    const NodeIndex four = find(graph, U(4));
    EXPECT_TRUE(graph.node_title(nine).eq(S("n")));
    EXPECT_TRUE(graph.node_title(four).is_null());
    EXPECT_EQ(prop(graph, nine, "age"), nullptr);
    EXPECT_TRUE(prop(graph, four, "age")->eq(I(2)));
    const NodeTable& table = graph.node_table(graph.node_table_index(nine));
    // A column whose cells are all absent gets no column in the node table's property storage.
    EXPECT_FALSE(table.props.find_column(graph.intern("empty")).has_value());
    ASSERT_NE(graph.built_id_index(graph.intern("Person")), nullptr);
    EXPECT_EQ(graph.built_id_index(graph.intern("Person"))->size(), 2u);
}

// ---------------------------------------------------------------------------
// Type lookup

TEST(TypeLookup, MapsIdsAndTitlesWithIntegerCoercion) {
    DirGraph graph;
    const NameId type = graph.intern("User");
    // Two User nodes share the title A: the first has a UniqueId id and the second an Int64 id. A
    // node of another type also exists.
    const NodeIndex a = graph.add_node(type, U(38870), S("A"));
    const NodeIndex b = graph.add_node(type, I(5), S("A"));
    graph.add_node(graph.intern("Other"), U(1), S("Z"));
    const TypeLookup lookup = TypeLookup::build(graph, "User");
    // Id lookup converts between Int64 and UniqueId, but not from a float or a string. A node of
    // another type is never found.
    EXPECT_EQ(lookup.find_by_id(I(38870)), a);
    EXPECT_EQ(lookup.find_by_id(U(5)), b);
    EXPECT_EQ(lookup.find_by_id(Value::float64(38870.0)), std::nullopt);
    EXPECT_EQ(lookup.find_by_id(S("38870")), std::nullopt);
    EXPECT_EQ(lookup.find_by_id(U(1)), std::nullopt);
    // With equal titles the node in the higher slot wins. An unknown type gives an empty lookup,
    // while an empty type name throws.
    EXPECT_EQ(lookup.find_by_title(S("A")), b);  // the higher slot wins
    EXPECT_TRUE(TypeLookup::build(graph, "Nope").by_id.empty());
    EXPECT_EQ(error_of([&] { TypeLookup::build(graph, ""); }), "Node type cannot be empty");
}

TEST(TypeLookup, LargeInt64IdsDoNotMatchUniqueIds) {
    DirGraph graph;
    graph.add_node(graph.intern("T"), U(5), S("x"));
    // An id-only lookup over a single node with UniqueId 5.
    TypeLookup lookup = TypeLookup::build_ids(graph, "T");
    EXPECT_EQ(lookup.find_by_id(I((int64_t(1) << 32) + 5)), std::nullopt);
    // The second member of find_or_add_id's result is true when the id was already present. The
    // large id is not found at first, is added by that call, and is then found on the next call.
    EXPECT_TRUE(lookup.find_or_add_id(I(5)).second);
    EXPECT_FALSE(lookup.find_or_add_id(I((int64_t(1) << 32) + 5)).second);
    EXPECT_TRUE(lookup.find_or_add_id(I((int64_t(1) << 32) + 5)).second);
}

// ---------------------------------------------------------------------------
// Column store and column choice

TEST(ColumnStore, RefusesRepeatedNamesAndMismatchedData) {
    // The constructor takes the column names and types. add_column refuses a name already declared
    // and a declared type that differs from the data's type.
    ColumnStore store({{"a", ColumnType::Int64}});
    EXPECT_EQ(error_of([&] {
                  store.add_column("a", ColumnType::Int64, {ColumnType::Int64, {}});
              }),
              "Column a already exists");
    EXPECT_EQ(error_of([&] {
                  store.add_column("b", ColumnType::Int64, {ColumnType::Float64, {}});
              }),
              "Data type mismatch for column b");
    // "c" follows the declared "a", so it sits at position 1.
    store.add_column("c", ColumnType::String, cells(ColumnType::String, {S("x"), A()}));
    EXPECT_EQ(store.column_index("c"), 1u);
    EXPECT_EQ(store.column_type("c"), ColumnType::String);
    EXPECT_TRUE(store.get("c", 0)->eq(S("x")));
    // get() gives nullopt for an absent cell, a row past the end and an unknown column alike.
    EXPECT_EQ(store.get("c", 1), std::nullopt);
    EXPECT_EQ(store.get("c", 2), std::nullopt);
    EXPECT_EQ(store.get("nope", 0), std::nullopt);
}

TEST(ColumnStore, TypeNamesFromOverrides) {
    // Override names map onto column types. "long" is not among them and gives nullopt.
    EXPECT_EQ(column_type_from_override("INTEGER"), ColumnType::Int64);
    EXPECT_EQ(column_type_from_override("unique_id"), ColumnType::UniqueId);
    EXPECT_EQ(column_type_from_override("Timestamp"), ColumnType::DateTime);
    EXPECT_EQ(column_type_from_override("Text"), ColumnType::String);
    EXPECT_EQ(column_type_from_override("long"), std::nullopt);
    EXPECT_STREQ(column_type_name(ColumnType::UniqueId), "UniqueId");
    EXPECT_STREQ(column_type_name(ColumnType::DateTime), "DateTime");
}

// One column choice. columns is the optional whitelist, skip names columns to drop, and
// for_connections selects the connection rules.
struct SelectionCase {
    std::optional<std::vector<std::string>> columns;
    std::vector<std::string> skip;
    bool for_connections;
    std::vector<std::string> expected;
};

class LoadColumnChoice : public testing::TestWithParam<SelectionCase> {};

// The frame has columns id, name, age, extra; the required ones are id, name.
TEST_P(LoadColumnChoice, FollowsWhitelistAndSkipList) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(select_load_columns({"id", "name", "age", "extra"}, {"id", "name"}, c.columns, c.skip,
                                  c.for_connections),
              c.expected);
}

using Names = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    ColumnSelection, LoadColumnChoice,
    testing::Values(SelectionCase{std::nullopt, {}, false, {"id", "name", "age", "extra"}},
                    SelectionCase{Names{"age"}, {}, false, {"age", "id", "name"}},
                    SelectionCase{Names{"age", "id"}, {"id"}, false, {"age", "name"}},
                    SelectionCase{Names{"a", "a"}, {}, false, {"a", "a", "id", "name"}},
                    SelectionCase{
                        std::nullopt, {"id", "nonexistent"}, false, {"name", "age", "extra"}},
                    SelectionCase{std::nullopt, {"name"}, true, {"id"}},
                    SelectionCase{Names{"age"}, {}, true, {"age", "id", "name"}}));

// A required name listed twice is kept once for connections, whether the whitelist is missing or
// empty.
TEST(ColumnSelection, ARequiredNameIsConvertedOnceForConnections) {
    EXPECT_EQ(select_load_columns({"k"}, {"k", "k"}, std::nullopt, {}, true), (Names{"k"}));
    EXPECT_EQ(select_load_columns({"k"}, {"k", "k"}, Names{}, {}, true), (Names{"k"}));
}

TEST(ColumnSelection, PropertyColumnsLeaveOutIdAndTitle) {
    ColumnStore store({{"id", ColumnType::UniqueId},
                       {"age", ColumnType::Int64},
                       {"name", ColumnType::String},
                       {"x", ColumnType::Float64}});
    using Pairs = std::vector<std::pair<std::string, size_t>>;
    // Property columns are listed with their store position, leaving out the id and title columns.
    // When the title field is the id field, only that one column is left out.
    EXPECT_EQ(node_property_columns(store, "id", "name"), (Pairs{{"age", 1}, {"x", 3}}));
    EXPECT_EQ(node_property_columns(store, "id", "id"), (Pairs{{"age", 1}, {"name", 2}, {"x", 3}}));
    // Of the four connection columns only "w" remains: "s", "t" and "st", passed as the other
    // field arguments, are left out.
    EXPECT_EQ(connection_property_columns({"s", "t", "w", "st"}, "s", "t", "st", std::nullopt),
              (Names{"w"}));
}

}  // namespace
}  // namespace tw
