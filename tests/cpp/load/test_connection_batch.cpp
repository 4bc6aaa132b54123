// Unit tests of connection writing: conflict modes against existing
// connections, flush timing, the existing-connection lookup around hubs,
// connection-type registration and endpoint id resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "error_of.h"
#include "graph/load/connection_batch.h"
#include "graph/load/connection_loading.h"
#include "graph/load/endpoint_ids.h"

namespace tw {
namespace {

using test::error_of;

using Props = std::vector<std::pair<std::string, Value>>;

Value I(int64_t v) {
    return Value::int64(v);
}

class ConnectionBatchTest : public ::testing::Test {
  protected:
    DirGraph g;
    NodeIndex a = g.add_node(g.intern("P"), Value::unique_id(1), Value::string("a"));
    NodeIndex b = g.add_node(g.intern("P"), Value::unique_id(2), Value::string("b"));

    NodeIndex node(uint32_t id) {
        return g.add_node(g.intern("P"), Value::unique_id(id), Value::string(std::to_string(id)));
    }

    // Edges of `type` from `source` to `target`, newest first.
    std::vector<EdgeIndex> edges(NodeIndex source, NodeIndex target, std::string_view type = "K") {
        std::vector<EdgeIndex> found;
        for (EdgeIndex e = g.first_out(source); e != kNoIndex; e = g.next_out(e)) {
            if (g.edge_target(e) == target && g.edge_type_name(e) == type) found.push_back(e);
        }
        return found;
    }

    Props props(EdgeIndex e) {
        Props out;
        g.for_each_edge_property(e,
                                 [&](NameId n, const Value& v) { out.emplace_back(g.name(n), v); });
        std::sort(out.begin(), out.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        return out;
    }

    EdgeIndex existing_edge(const Props& properties, std::string_view type = "K") {
        return g.add_edge(a, b, EdgeData{std::string(type), properties});
    }

    ConnectionBatchStats load(std::vector<std::pair<NodeIndex, Props>> rows, ConflictHandling mode,
                              size_t expected = 0) {
        ConnectionBatch batch(g, "K", expected ? expected : rows.size(), mode);
        for (auto& [target, properties] : rows) batch.add(a, target, std::move(properties));
        register_connection_type(g, "K", "P", "P", batch.property_keys());
        return batch.finish();
    }
};

bool same(const Props& x, const Props& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first || !x[i].second.eq(y[i].second)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Conflict modes against an existing edge {a: 1, b: 2}, new properties {a: 5, c: 3}

struct ModeCase {
    const char* name;
    ConflictHandling mode;
    uint64_t created;
    Props after;
};

class ConflictModeTest : public ConnectionBatchTest,
                         public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ConflictModeTest, AppliesModeToExistingConnection) {
    const ModeCase& c = GetParam();
    existing_edge({{"a", I(1)}, {"b", I(2)}});
    const EdgeIndex other = existing_edge({{"a", I(1)}}, "OTHER");
    const ConnectionBatchStats stats = load({{b, {{"a", I(5)}, {"c", I(3)}}}}, c.mode);

    EXPECT_EQ(stats.created, c.created);
    ASSERT_EQ(edges(a, b).size(), 1u) << "never a second edge of the type";
    EXPECT_TRUE(same(props(edges(a, b)[0]), c.after));
    EXPECT_EQ(g.edge_count(), 2u);
    EXPECT_TRUE(same(props(other), {{"a", I(1)}})) << "another type is never touched";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConflictModeTest,
    ::testing::Values(
        ModeCase{"Skip", ConflictHandling::Skip, 0, {{"a", I(1)}, {"b", I(2)}}},
        ModeCase{"Update", ConflictHandling::Update, 1, {{"a", I(5)}, {"b", I(2)}, {"c", I(3)}}},
        ModeCase{
            "Preserve", ConflictHandling::Preserve, 1, {{"a", I(1)}, {"b", I(2)}, {"c", I(3)}}},
        ModeCase{"Replace", ConflictHandling::Replace, 1, {{"a", I(5)}, {"c", I(3)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionBatchTest, SkipDropsAtAddBeforeRecordingNames) {
    existing_edge({});
    const auto stats = load({{b, {{"w", I(1)}}}}, ConflictHandling::Skip);
    EXPECT_EQ(stats.property_fields_tracked, 0u);
    EXPECT_TRUE(g.connection_type_infos().at("K").property_types.empty());
}

struct RepeatCase {
    ConflictHandling mode;
    uint64_t created;
    Props after;
};

class RepeatedPairTest : public ConnectionBatchTest,
                         public ::testing::WithParamInterface<RepeatCase> {};

// Two queued connections for one new pair are told apart at the flush.
TEST_P(RepeatedPairTest, SecondConnectionMeetsTheFirst) {
    const RepeatCase& c = GetParam();
    const auto stats = load({{b, {{"x", I(1)}}}, {b, {{"y", I(2)}}}}, c.mode);
    EXPECT_EQ(stats.created, c.created);
    EXPECT_EQ(stats.property_fields_tracked, 2u);
    ASSERT_EQ(edges(a, b).size(), 1u);
    EXPECT_TRUE(same(props(edges(a, b)[0]), c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RepeatedPairTest,
    ::testing::Values(RepeatCase{ConflictHandling::Skip, 1, {{"x", I(1)}}},
                      RepeatCase{ConflictHandling::Update, 2, {{"x", I(1)}, {"y", I(2)}}},
                      RepeatCase{ConflictHandling::Replace, 2, {{"y", I(2)}}}));

// ---------------------------------------------------------------------------
// Flushes

TEST_F(ConnectionBatchTest, EmptyBatchStillRecordsTheType) {
    const auto stats = load({}, ConflictHandling::Update);
    EXPECT_EQ(stats.created, 0u);
    EXPECT_EQ(stats.batches, 1u);
    EXPECT_TRUE(g.has_connection_type("K"));
    const ConnectionTypeInfo& info = g.connection_type_infos().at("K");
    EXPECT_EQ(info.source_type, "P");
    EXPECT_TRUE(info.property_types.empty());
}

// Below 1000 expected rows everything waits for finish; from 1000 on, every
// 1000th add writes.
TEST_F(ConnectionBatchTest, LargeBatchesFlushInsideAdd) {
    std::vector<NodeIndex> targets;
    for (uint32_t i = 0; i < 1000; ++i) targets.push_back(node(100 + i));
    for (size_t rows : {999u, 1000u}) {
        const size_t before = g.edge_count();
        ConnectionBatch batch(g, "K" + std::to_string(rows), rows);
        for (size_t i = 0; i < rows; ++i) batch.add(a, targets[i], Props{});
        EXPECT_EQ(g.edge_count() - before, rows == 1000 ? 1000u : 0u) << rows;
        const auto stats = batch.finish();
        EXPECT_EQ(stats.created, rows);
        EXPECT_EQ(stats.batches, 1u) << "finish finds nothing left after the 1000th add";
    }
}

// New edges take rows freed by removed ones and rows past the end alike, and
// a property first met halfway through a batch gets a column of its own:
// each edge must end up with exactly its own cells, whatever the flushes.
TEST_F(ConnectionBatchTest, PropertiesLandInTheRowsOfTheirEdges) {
    std::vector<NodeIndex> targets;
    for (uint32_t i = 0; i < 1500; ++i) targets.push_back(node(100 + i));
    for (uint32_t i = 0; i < 6; ++i) existing_edge({{"old", I(i)}}, "K");
    for (EdgeIndex e : {1u, 4u}) g.remove_edge(e);
    ConnectionBatch batch(g, "K", targets.size(), ConflictHandling::Update);
    for (uint32_t i = 0; i < targets.size(); ++i) {
        Props cells{{"w", I(i)}};
        if (i >= 700) cells.emplace_back("late", Value::string("x" + std::to_string(i)));
        batch.add(a, targets[i], cells);
    }
    batch.finish();
    for (uint32_t i = 0; i < targets.size(); ++i) {
        const auto found = edges(a, targets[i]);
        ASSERT_EQ(found.size(), 1u) << i;
        Props expected{{"w", I(i)}};
        if (i >= 700)
            expected.insert(expected.begin(), {"late", Value::string("x" + std::to_string(i))});
        EXPECT_TRUE(same(props(found[0]), expected)) << i;
    }
    for (EdgeIndex e : edges(a, b)) EXPECT_EQ(props(e).size(), 1u) << "old edges keep theirs";
}

// ---------------------------------------------------------------------------
// The existing connection is the newest edge of the type between the pair,
// whether the source's list is walked or filed.

TEST_F(ConnectionBatchTest, UpdatesTheNewestOfDuplicateEdges) {
    // (edges on each side of the pair, expected rows): every source filed up
    // front; a short list walked; a long list filed on demand.
    for (auto [spokes, expected] : {std::pair{0, 1}, {3, 1}, {40, 1}}) {
        DirGraph fresh;
        std::swap(g, fresh);
        a = node(1);
        b = node(2);
        for (int i = 0; i < spokes; ++i) g.add_edge(a, node(1000 + i), g.intern("K"));
        const EdgeIndex older = existing_edge({{"v", I(1)}});
        const EdgeIndex newer = existing_edge({{"v", I(2)}});
        for (int i = 0; i < spokes; ++i) g.add_edge(a, node(2000 + i), g.intern("K"));
        ConnectionBatch batch(g, "K", expected, ConflictHandling::Update);
        batch.add(a, b, Props{{"v", I(9)}});
        batch.finish();
        EXPECT_TRUE(same(props(newer), {{"v", I(9)}})) << spokes;
        EXPECT_TRUE(same(props(older), {{"v", I(1)}})) << spokes;
    }
}

// A hub: every connection of the load starts at one node. Reloading them
// must find each existing one without walking the hub's whole list.
TEST_F(ConnectionBatchTest, HubLoadsStayLinear) {
    constexpr uint32_t kSpokes = 200000;
    std::vector<NodeIndex> targets;
    for (uint32_t i = 0; i < kSpokes; ++i) targets.push_back(node(10 + i));
    // CPU time: a busy machine stretches the wall-clock time many times over.
    const std::clock_t start = std::clock();
    for (ConflictHandling mode : {ConflictHandling::Update, ConflictHandling::Skip,
                                  ConflictHandling::Replace, ConflictHandling::Update}) {
        // The last round expects few rows, so it files the hub on demand.
        const size_t expected = mode == ConflictHandling::Skip ? kSpokes : 10;
        ConnectionBatch batch(g, "K", expected, mode);
        for (NodeIndex t : targets) batch.add(a, t, Props{{"w", I(t)}});
        batch.finish();
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(g.edge_count(), kSpokes);
    EXPECT_LT(seconds, 10.0) << "a walk per connection would take minutes";
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(ConnectionBatchTest, RegistrationChecksBothEndpointTypes) {
    const std::vector<NameId> keys{g.intern("w"), g.intern("since")};
    EXPECT_EQ(error_of([&] { register_connection_type(g, "K", "Nope", "Gone", keys); }),
              "Source type 'Nope' does not exist in graph");
    EXPECT_EQ(error_of([&] { register_connection_type(g, "K", "P", "Gone", keys); }),
              "Target type 'Gone' does not exist in graph");
    EXPECT_FALSE(g.connection_type_infos().contains("K"));

    register_connection_type(g, "K", "P", "P", keys);
    register_connection_type(g, "K", "P", "P", {g.intern("w"), g.intern("extra")});
    const ConnectionTypeInfo& info = g.connection_type_infos().at("K");
    EXPECT_EQ(info.property_types,
              (TypeNameMap{{"w", "Unknown"}, {"since", "Unknown"}, {"extra", "Unknown"}}));
}

// ---------------------------------------------------------------------------
// Connection loads

// `count` nodes of type `type` with ids 0..count-1.
void add_typed_nodes(DirGraph& g, std::string_view type, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) g.add_node(g.intern(type), Value::unique_id(i), I(i));
}

ColumnStore endpoint_store(std::vector<Value> sources, std::vector<Value> targets) {
    ColumnStore store;
    const size_t rows = sources.size();
    store.add_column("s", ColumnType::Int64, ColumnData{ColumnType::Int64, std::move(sources)});
    store.add_column("t", ColumnType::Int64, ColumnData{ColumnType::Int64, std::move(targets)});
    EXPECT_EQ(store.row_count(), rows);
    return store;
}

ConnectionLoadSpec spec_between(std::string source, std::string target) {
    ConnectionLoadSpec spec;
    spec.connection_type = "L";
    spec.source_type = std::move(source);
    spec.source_id_field = "s";
    spec.target_type = std::move(target);
    spec.target_id_field = "t";
    return spec;
}

// A load of a few rows finds its ends in the types' id indexes (built once,
// kept current by every writer) instead of a pass over each type per load; a
// load of many rows keeps to its snapshot and builds no index.
TEST(LoadConnections, AFewRowsFindTheirEndsInTheTypesIdIndexes) {
    DirGraph g;
    add_typed_nodes(g, "P", 100);
    add_typed_nodes(g, "Q", 100);
    const auto few = load_connections(g, endpoint_store({I(3), I(7), I(500)}, {I(4), I(8), I(1)}),
                                      spec_between("P", "Q"));
    EXPECT_EQ(few.connections_created, 2u);
    EXPECT_EQ(few.connections_skipped, 1u);
    EXPECT_NE(g.built_id_index(g.intern("P")), nullptr);
    EXPECT_NE(g.built_id_index(g.intern("Q")), nullptr);

    DirGraph h;
    add_typed_nodes(h, "P", 100);
    std::vector<Value> ends;
    for (int64_t i = 0; i < 30; ++i) ends.push_back(I(i));
    const auto many = load_connections(h, endpoint_store(ends, ends), spec_between("P", "P"));
    EXPECT_EQ(many.connections_created, 30u);
    EXPECT_EQ(h.built_id_index(h.intern("P")), nullptr);
}

// ---------------------------------------------------------------------------
// Endpoint ids

struct IdCase {
    const char* name;
    std::vector<Value> stored;  // one node per id, in slot order
    Value probe;
    std::optional<size_t> found;  // position in `stored`
};

class EndpointIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(EndpointIdTest, FindsByIdWithIntegerCoercion) {
    const IdCase& c = GetParam();
    DirGraph g;
    std::vector<NodeIndex> nodes;
    for (const Value& id : c.stored) nodes.push_back(g.add_node(g.intern("P"), id, id));
    g.add_node(g.intern("Other"), c.probe, c.probe);
    // The type's id index, which a load of few rows goes through, answers
    // as the snapshot does.
    const IdIndex& index = g.build_id_index(g.intern("P"));
    for (const EndpointIds& ids : {EndpointIds::build(g, "P"), EndpointIds::through(index)}) {
        const auto hit = ids.find(c.probe);
        if (c.found) {
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(*hit, nodes[*c.found]);
        } else {
            EXPECT_FALSE(hit.has_value()) << "found " << *hit;
        }
    }
}

const Value kU5 = Value::unique_id(5);
const Value kI5 = Value::int64(5);

INSTANTIATE_TEST_SUITE_P(
    Ids, EndpointIdTest,
    ::testing::Values(
        IdCase{"UniqueIdExact", {Value::unique_id(4), kU5}, kU5, 1},
        IdCase{"Int64FindsUniqueId", {kU5}, kI5, 0},
        IdCase{"UniqueIdFindsInt64", {kI5, Value::string("x")}, kU5, 0},
        IdCase{"ExactKindFirst", {kI5, kU5}, kI5, 0},
        IdCase{"NegativeInt64Misses", {Value::unique_id(0)}, Value::int64(-1), std::nullopt},
        IdCase{"Int64AboveRangeMisses",
               {Value::unique_id(0)},
               Value::int64(int64_t(1) << 32),
               std::nullopt},
        IdCase{"TextDoesNotFindNumber", {kU5}, Value::string("5"), std::nullopt},
        IdCase{"NumberDoesNotFindText", {Value::string("5")}, kU5, std::nullopt},
        IdCase{"FloatMatchesOnlyFloat", {kU5, Value::float64(5.0)}, Value::float64(5.0), 1},
        IdCase{"HighestSlotWinsCompact", {kU5, kU5}, kU5, 1},
        IdCase{"HighestSlotWinsGeneral",
               {Value::string("x"), Value::string("x")},
               Value::string("x"),
               1},
        IdCase{"UnknownTypeFindsNothing", {}, kU5, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
