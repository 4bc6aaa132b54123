// Unit tests of the graph store: slot and edge-list orders, rebuilding,
// vacuum and reindex, metadata, id lookup, and property and composite indexes
// with their upkeep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/store/dir_graph.h"
#include "graph/store/node_removal.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

using Nodes = std::vector<NodeIndex>;
using Props = std::vector<std::pair<std::string, Value>>;

// Same index keys, same value keys under each, same node lists in order.
template <class Indexes>
bool same_indexes(const Indexes& a, const Indexes& b) {
    // Sizes are compared first, so checking that every key of `a` is found in `b` is enough to
    // show both hold the same keys; the same holds one level down for value keys under each index.
    if (a.size() != b.size()) return false;
    for (const auto& [key, index] : a) {
        auto other = b.find(key);
        if (other == b.end() || other->second.size() != index.size()) return false;
        for (const auto& [values, nodes] : index) {
            auto entry = other->second.find(values);
            // Node lists are compared with `!=`, so the same nodes in another order make the
            // indexes differ.
            if (entry == other->second.end() || entry->second != nodes) return false;
        }
    }
    return true;
}

// Each test gets a fresh, empty `DirGraph`; the helpers intern names on demand, so any text they
// are given becomes a name id.
class StoreTest : public ::testing::Test {
  protected:
    DirGraph g;

    NameId name(std::string_view text) { return g.intern(text); }

    // Every node gets the title S("t"). Properties are written one by one after the node exists
    // through plain `set_node_property`, which indexes made earlier do not see; tests that need
    // them filed call `index_new_node` or an index's create.
    NodeIndex add(std::string_view type, Value id = Null(), const Props& props = {}) {
        const NodeIndex n = g.add_node(name(type), std::move(id), S("t"));
        for (const auto& [key, value] : props) g.set_node_property(n, name(key), value);
        return n;
    }
    EdgeIndex link(NodeIndex a, NodeIndex b, std::string_view type = "K") {
        return g.add_edge(a, b, name(type));
    }
    // Deletes a node the way the store's writers do: slot and type list.
    void remove(NodeIndex n) {
        // The type is read while the slot is still live; it is needed afterwards to find the type
        // list to erase from.
        const NameId type = g.node_type(n);
        // ASSERT_TRUE inside a helper returns from the helper only, so a failed removal still lets
        // the calling test carry on.
        ASSERT_TRUE(g.remove_node(n));
        std::erase(g.mutable_nodes_of_type(type), n);
    }

    // Walks the singly linked out-list from its head until `kNoIndex`, giving edge indices in list
    // order, which later tests show is newest first.
    Nodes out_edges(NodeIndex n) const {
        Nodes edges;
        for (EdgeIndex e = g.first_out(n); e != kNoIndex; e = g.next_out(e)) edges.push_back(e);
        return edges;
    }
    Nodes in_edges(NodeIndex n) const {
        Nodes edges;
        for (EdgeIndex e = g.first_in(n); e != kNoIndex; e = g.next_in(e)) edges.push_back(e);
        return edges;
    }
    Nodes type_list(std::string_view type) { return g.nodes_of_type(name(type)); }

    // A null pointer, whether there is no such index or no entry for the value, becomes nullopt; a
    // hit is copied, so the result can be compared with EXPECT_EQ.
    std::optional<Nodes> lookup(std::string_view type, std::string_view property,
                                const Value& value) {
        const Nodes* found = g.lookup_by_index(name(type), name(property), value);
        return found ? std::optional<Nodes>(*found) : std::nullopt;
    }
    // Order and repeats are kept, which matters for composite indexes, where {a, b} and {b, a}
    // name different indexes.
    std::vector<NameId> names(std::initializer_list<std::string_view> texts) {
        std::vector<NameId> ids;
        for (auto text : texts) ids.push_back(name(text));
        return ids;
    }
    std::optional<Nodes> lookup_composite(std::string_view type,
                                          std::initializer_list<std::string_view> properties,
                                          std::vector<Value> values) {
        const Nodes* found = g.lookup_by_composite_index(name(type), names(properties), values);
        return found ? std::optional<Nodes>(*found) : std::nullopt;
    }
};

// ---- node and edge storage ----

TEST_F(StoreTest, VacatedSlotsAreReusedMostRecentFirst) {
    // Slots 3 and then 1 are vacated, so reuse hands out 1, then 3, and only then the fresh slot
    // 5.
    for (int i = 0; i < 5; ++i) add("A");
    remove(3);
    remove(1);
    EXPECT_EQ(g.node_count(), 3u);
    // The count is of live nodes (3), while the bound is one past the highest live slot, here 5
    // because slot 4 is live.
    EXPECT_EQ(g.node_bound(), 5u);
    EXPECT_EQ(add("A"), 1u);
    EXPECT_EQ(add("A"), 3u);
    EXPECT_EQ(add("A"), 5u);
    // Creation order, not slot order.
    EXPECT_EQ(type_list("A"), (Nodes{0, 2, 4, 1, 3, 5}));
}

TEST_F(StoreTest, NodeBoundIgnoresVacantSlotsAtTheEnd) {
    EXPECT_EQ(g.node_bound(), 0u);
    for (int i = 0; i < 5; ++i) add("A");
    remove(4);
    // With the top slot vacant the bound falls from 5 to 4 while the slot count does not.
    EXPECT_EQ(g.node_bound(), 4u);
    EXPECT_EQ(g.node_count(), 4u);
    EXPECT_EQ(add("A"), 4u);
    for (NodeIndex n = 0; n < 5; ++n) remove(n);
    EXPECT_EQ(g.node_bound(), 0u);
    // Removing an already vacant slot reports false rather than changing anything.
    EXPECT_FALSE(g.remove_node(2));
}

TEST_F(StoreTest, EdgeListsRunNewestFirst) {
    const NodeIndex a = add("A"), b = add("A"), c = add("A");
    // Each new edge goes to the head of both its source's out-list and its target's in-list, so
    // e4, added last, leads a's out-list.
    const EdgeIndex e1 = link(a, b), e2 = link(a, b), e3 = link(c, b), e4 = link(a, c);
    EXPECT_EQ(out_edges(a), (Nodes{e4, e2, e1}));
    EXPECT_EQ(in_edges(b), (Nodes{e3, e2, e1}));
    ASSERT_TRUE(g.remove_edge(e2));
    EXPECT_EQ(out_edges(a), (Nodes{e4, e1}));
    EXPECT_EQ(in_edges(b), (Nodes{e3, e1}));
    // Removing e2 unlinks it from both lists and puts its slot up for the next edge.
    EXPECT_EQ(link(b, a), e2);  // the vacated edge slot comes back first
    EXPECT_EQ(g.edge_count(), 4u);
}

TEST_F(StoreTest, RemovingANodeWithASelfLoopRemovesThatEdgeOnce) {
    const NodeIndex a = add("A"), b = add("A");
    const EdgeIndex to_b = link(a, b), loop = link(a, a), from_b = link(b, a);
    Nodes neighbours;
    // Out-list of a gives loop then to_b (a, b); its in-list gives from_b then loop, and the loop
    // is skipped there, giving {a, b, b}.
    g.for_each_neighbour(a, [&](NodeIndex n) { neighbours.push_back(n); });
    EXPECT_EQ(neighbours, (Nodes{a, b, b}));

    remove(a);
    EXPECT_EQ(g.edge_count(), 0u);
    EXPECT_TRUE(out_edges(b).empty());
    EXPECT_TRUE(in_edges(b).empty());
    // Outgoing edges go first (newest first), then the incoming ones, so the
    // vacant-edge list holds from_b, to_b, loop.
    EXPECT_EQ(link(b, b), from_b);
    EXPECT_EQ(link(b, b), to_b);
    EXPECT_EQ(link(b, b), loop);
    // The fourth link gets the fresh slot 3, which shows the self-loop entered the vacant-edge
    // list only once.
    EXPECT_EQ(link(b, b), 3u);
}

TEST_F(StoreTest, RebuildStorageKeepsSlotsAndOrdersListsByDescendingEdgeIndex) {
    // Builds one stored node: integer id, title S("t"), the type as text and its properties.
    auto node = [](const char* type, int64_t id, Props props = {}) {
        return std::optional<NodeData>(NodeData{I(id), S("t"), type, std::move(props)});
    };
    auto edge = [](NodeIndex s, NodeIndex t) {
        return std::optional<DirGraph::StoredEdge>(DirGraph::StoredEdge{s, t, EdgeData{"K", {}}});
    };
    // `std::nullopt` entries are vacant slots and keep their positions: nodes 1 and 3 and edges 1
    // and 4 stay empty.
    g.rebuild_storage(
        {node("A", 10, {{"p", I(1)}}), std::nullopt, node("A", 12), std::nullopt, node("B", 14)},
        {edge(0, 2), std::nullopt, edge(0, 4), edge(2, 0), std::nullopt, edge(0, 2)});
    // The type lists are rebuilt in a separate call after the storage, before `type_list` is read
    // below.
    g.rebuild_type_indices();

    EXPECT_EQ(g.node_count(), 3u);
    EXPECT_EQ(g.edge_count(), 4u);
    EXPECT_FALSE(g.is_live(1));
    EXPECT_EQ(g.node_property(0, "p")->as_int64(), 1);
    EXPECT_EQ(g.node_id(4).as_int64(), 14);
    // Node 0 is the source of edges 0, 2 and 5, listed by descending index as {5, 2, 0}; edges 0
    // and 5 both end at node 2.
    EXPECT_EQ(out_edges(0), (Nodes{5, 2, 0}));
    EXPECT_EQ(in_edges(2), (Nodes{5, 0}));
    EXPECT_EQ(in_edges(0), (Nodes{3}));
    EXPECT_EQ(type_list("A"), (Nodes{0, 2}));

    // Vacant node slots 1 and 3 come back highest first, then the fresh slot 5; vacant edge slots
    // 4 and 1 likewise before the fresh 6.
    EXPECT_EQ(add("A"), 3u);  // highest vacant slot first
    EXPECT_EQ(add("A"), 1u);
    EXPECT_EQ(add("A"), 5u);
    EXPECT_EQ(link(0, 1), 4u);
    EXPECT_EQ(link(0, 1), 1u);
    EXPECT_EQ(link(0, 1), 6u);
}

// ---- vacuum and reindex ----

TEST_F(StoreTest, VacuumCompactsNodesAndRenumbersEdgesInTheirOldOrder) {
    // Node i gets id i and p = i % 2, so p is 0 on nodes 0, 2 and 4 and 1 on nodes 1 and 3.
    for (int i = 0; i < 5; ++i) add("A", I(i), {{"p", I(i % 2)}});
    // Edges are 0: 0->2 (removed below), 1: 3->4, 2: 4->0, 3: 1->2 (goes with node 1), 4: 2->0.
    const EdgeIndex gone = link(0, 2);
    link(3, 4);
    link(4, 0);
    link(1, 2);
    link(2, 0);
    ASSERT_TRUE(g.remove_edge(gone));
    g.create_index(name("A"), name("p"));
    g.build_id_index(name("A"));
    remove(1);  // with its edge 3

    // Live nodes 0, 2, 3, 4 close up to 0..3 and the remap holds only live nodes; node 1 has no
    // entry.
    const auto remap = g.vacuum();
    ASSERT_EQ(remap.size(), 4u);
    EXPECT_EQ(remap.at(0), 0u);
    EXPECT_EQ(remap.at(2), 1u);
    EXPECT_EQ(remap.at(3), 2u);
    EXPECT_EQ(remap.at(4), 3u);

    EXPECT_EQ(g.node_slot_count(), 4u);
    EXPECT_EQ(g.edge_slot_count(), 3u);
    // New node 1 is old node 2 with id 2; new node 3 is old node 4 with p 0.
    EXPECT_EQ(g.node_id(1).as_int64(), 2);
    EXPECT_EQ(g.node_property(3, "p")->as_int64(), 0);
    // Old edges 1 (3->4), 2 (4->0), 4 (2->0) become 0, 1, 2.
    EXPECT_EQ(g.edge_source(0), 2u);
    EXPECT_EQ(g.edge_target(1), 0u);
    // New edges 1 (3->0) and 2 (1->0) both end at node 0 and run in descending index.
    EXPECT_EQ(in_edges(0), (Nodes{2, 1}));
    EXPECT_EQ(type_list("A"), (Nodes{0, 1, 2, 3}));
    // The p index is rebuilt under the new numbers: old 0, 2, 4 become 0, 1, 3. The built id index
    // does not survive and is counted as 0.
    EXPECT_EQ(lookup("A", "p", I(0)), (Nodes{0, 1, 3}));
    EXPECT_EQ(g.built_id_index_count(), 0u);
    EXPECT_EQ(add("A"), 4u);
}

TEST_F(StoreTest, VacuumChangesNothingWithoutVacantSlotsBelowTheBound) {
    // Edge slot 1 is vacant but is the last edge slot, and later node slot 2 is the last node
    // slot; neither is a gap below the live slots, so vacuum returns an empty remap and keeps the
    // id index.
    for (int i = 0; i < 3; ++i) add("A", I(i));
    link(0, 1);
    ASSERT_TRUE(g.remove_edge(link(1, 2)));
    g.build_id_index(name("A"));
    EXPECT_TRUE(g.vacuum().empty());
    EXPECT_EQ(g.edge_slot_count(), 2u);       // the vacant edge slot stays
    EXPECT_EQ(g.built_id_index_count(), 1u);  // no reindex either

    remove(2);
    EXPECT_TRUE(g.vacuum().empty());
    EXPECT_EQ(g.node_slot_count(), 3u);
    EXPECT_EQ(add("A"), 2u);
}

TEST_F(StoreTest, ReindexRebuildsDerivedStructures) {
    const NodeIndex a0 = add("A", I(0), {{"p", I(1)}});
    const NodeIndex b = add("B", I(0));
    const NodeIndex a1 = add("A", I(1), {{"p", I(1)}, {"q", I(2)}});
    link(a0, b, "K");
    ASSERT_TRUE(g.remove_edge(link(a0, a1, "L")));
    g.create_index(name("A"), name("p"));
    g.create_composite_index(name("A"), names({"p", "q"}));
    g.build_id_index(name("A"));
    g.update_node_type_metadata("B", {{"x", "Int64"}});
    g.set_saved_indexes({{"Old", "key"}}, {});

    // Re-adding after the removal reuses slot a0, so the type list runs {a1, a0} until reindex
    // puts it back in slot order.
    remove(a0);
    EXPECT_EQ(add("A", I(2), {{"p", I(1)}}), a0);
    remove(b);
    // An untracked write: only the reindex below files a1 under p = 5 and under the composite (5,
    // 2).
    g.set_node_property(a1, name("p"), I(5));
    EXPECT_EQ(type_list("A"), (Nodes{a1, a0}));

    g.reindex();
    EXPECT_EQ(type_list("A"), (Nodes{a0, a1}));
    EXPECT_FALSE(g.type_lists().contains(name("B")));
    EXPECT_EQ(g.built_id_index_count(), 0u);
    // K went with node b and L was removed earlier, so no live edge is left to note a connection
    // type.
    EXPECT_TRUE(g.noted_connection_types().empty());  // no live edge left
    EXPECT_EQ(lookup("A", "p", I(1)), (Nodes{a0}));
    EXPECT_EQ(lookup("A", "p", I(5)), (Nodes{a1}));
    EXPECT_EQ(lookup_composite("A", {"p", "q"}, {I(5), I(2)}), (Nodes{a1}));
    EXPECT_TRUE(g.has_node_type("B"));  // still known from its metadata
    // Saved index keys are left as they were set, even though no index of type Old exists.
    EXPECT_EQ(g.saved_property_indexes().size(), 1u);

    // After a new L edge, reindex notes L and no longer K, so the noted set comes from the live
    // edges only.
    link(a0, a1, "L");
    g.reindex();
    EXPECT_TRUE(g.noted_connection_types().contains(name("L")));
    EXPECT_FALSE(g.noted_connection_types().contains(name("K")));
}

// ---- types and metadata ----

TEST_F(StoreTest, NodeTypesComeFromTypeListsAndMetadata) {
    add("A");
    g.update_node_type_metadata("SchemaNode", {});
    g.update_node_type_metadata("A", {{"x", "Int64"}});
    // The list joins types that have nodes (A) with types known only from metadata (SchemaNode);
    // its order is not fixed, hence the sort.
    auto types = g.get_node_types();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"A", "SchemaNode"}));
    EXPECT_TRUE(g.has_node_type("A"));
    EXPECT_TRUE(g.has_node_type("SchemaNode"));
    EXPECT_FALSE(g.has_node_type("Nope"));
    EXPECT_FALSE(g.find_name("Nope"));  // asking does not intern
}

TEST_F(StoreTest, ConnectionTypeSetDecidesOnceItHoldsANameElseTheMetadata) {
    // While no connection type is noted the metadata answers; once K is noted, the noted set alone
    // decides, and Meta is no longer reported.
    g.upsert_connection_type_info("Meta", "A", "B", {});
    EXPECT_TRUE(g.has_connection_type("Meta"));
    EXPECT_FALSE(g.has_connection_type("K"));
    g.note_connection_type(name("K"));
    EXPECT_TRUE(g.has_connection_type("K"));
    EXPECT_FALSE(g.has_connection_type("Meta"));
}

TEST_F(StoreTest, MetadataUpsertsReplaceAndNeverRemove) {
    g.update_node_type_metadata("A", {{"x", "Int64"}, {"y", "String"}});
    // y is replaced and z added while x, absent from the second call, stays.
    g.update_node_type_metadata("A", {{"y", "Float64"}, {"z", "Boolean"}});
    EXPECT_EQ(g.node_type_infos().at("A"),
              (TypeNameMap{{"x", "Int64"}, {"y", "Float64"}, {"z", "Boolean"}}));

    g.upsert_connection_type_info("K", "A", "B", {{"w", "Unknown"}});
    // The later call replaces source and target types and merges its property types into the
    // earlier ones.
    g.upsert_connection_type_info("K", "C", "D", {{"v", "Unknown"}});
    const ConnectionTypeInfo& info = g.connection_type_infos().at("K");
    EXPECT_EQ(info.source_type, "C");
    EXPECT_EQ(info.target_type, "D");
    EXPECT_EQ(info.property_types, (TypeNameMap{{"w", "Unknown"}, {"v", "Unknown"}}));
}

// ---- id lookup ----

struct IdCase {
    // Becomes the test name, so it must be letters and digits only.
    const char* label;
    Value stored;
    Value query;
    bool found_with_index;  // get_node_by_id
    bool found_by_scan;     // lookup_by_id without an id index: the same
};

class IdLookupTest : public StoreTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(IdLookupTest, FindsExactlyTheCoercibleIds) {
    const IdCase& c = GetParam();
    // A second User with another id means a hit has to pick the right node.
    add("User", I(-1));
    const NodeIndex n = add("User", c.stored);
    const std::optional<NodeIndex> expected = std::optional<NodeIndex>(n);
    EXPECT_EQ(g.lookup_by_id(name("User"), c.query), c.found_by_scan ? expected : std::nullopt);
    EXPECT_EQ(g.get_node_by_id(name("User"), c.query),
              c.found_with_index ? expected : std::nullopt);
}

// Matches are by numeric value across uid, integer and float in the listed directions only: a
// float query finds a stored integer of equal value, but an integer query does not find a stored
// whole float. Conversions do not wrap: U(static_cast<uint32_t>(-7)) is a large positive uid and
// misses I(-7), and 2^32 + 5 misses 5. 0x1p63 is 2^63, one more than INT64_MAX, so it misses,
// while -0x1p63 equals INT64_MIN exactly and is found. NaN never matches itself; -0.0 matches 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdLookupTest,
    ::testing::Values(
        IdCase{"UidByItself", U(38870), U(38870), true, true},
        IdCase{"UidByInt", U(38870), I(38870), true, true},
        IdCase{"UidByFloat", U(38870), F(38870.0), true, true},
        IdCase{"UidNotByString", U(38870), S("38870"), false, false},
        IdCase{"IntByUid", I(5), U(5), true, true}, IdCase{"IntByFloat", I(5), F(5.0), true, true},
        IdCase{"NegativeIntNotByUid", I(-7), U(static_cast<uint32_t>(-7)), false, false},
        IdCase{"BigIntNotByUid", I((int64_t(1) << 32) + 5), U(5), false, false},
        IdCase{"UidNotByBigInt", U(5), I((int64_t(1) << 32) + 5), false, false},
        IdCase{"FractionalFloat", F(5.5), F(5.5), true, true},
        IdCase{"FractionalNotByInt", F(5.5), I(5), false, false},
        IdCase{"WholeFloatByFloat", F(5.0), F(5.0), true, true},
        IdCase{"WholeFloatNotByInt", F(5.0), I(5), false, false},
        IdCase{"NegativeZero", F(0.0), F(-0.0), true, true},
        IdCase{"NaNNeverFound", F(kNaN), F(kNaN), false, false},
        IdCase{"HugeFloatNotTheLargestInt", I(INT64_MAX), F(1e30), false, false},
        IdCase{"TwoTo63NotTheLargestInt", I(INT64_MAX), F(0x1p63), false, false},
        IdCase{"HugeNegativeFloatNotTheSmallestInt", I(INT64_MIN), F(-1e300), false, false},
        IdCase{"SmallestIntByFloat", I(INT64_MIN), F(-0x1p63), true, true},
        IdCase{"HugeFloatByItself", F(1e19), F(1e19), true, true},
        IdCase{"NullByNull", Null(), Null(), true, true},
        IdCase{"StringByString", S("x"), S("x"), true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, DuplicateIdsIndexTakesTheLaterScanTheEarlier) {
    const NodeIndex first = add("A", I(7));
    const NodeIndex second = add("A", I(7));
    // With two nodes of id 7, the scan stops at the first in order while the index keeps the last
    // one filed.
    EXPECT_EQ(g.lookup_by_id(name("A"), I(7)), first);
    EXPECT_EQ(g.get_node_by_id(name("A"), I(7)), second);
}

TEST_F(StoreTest, IdIndexIsBuiltOnceAndUnknownTypesGetAnEmptyOne) {
    const NodeIndex a = add("A", I(1));
    // Asking about a type with no nodes still leaves a built, empty id index behind.
    EXPECT_EQ(g.get_node_by_id(name("Nope"), I(1)), std::nullopt);
    ASSERT_NE(g.built_id_index(name("Nope")), nullptr);
    EXPECT_TRUE(g.built_id_index(name("Nope"))->empty());

    g.build_id_index(name("A"));
    // The index built above is not refreshed, so the node with id 2 is absent and the size stays
    // 1.
    add("A", I(2));  // an id index that exists is not rebuilt by asking again
    g.build_id_index(name("A"));
    ASSERT_NE(g.built_id_index(name("A")), nullptr);
    EXPECT_EQ(g.built_id_index(name("A"))->size(), 1u);
    EXPECT_EQ(g.get_node_by_id(name("A"), I(1)), a);
}

// ---- property indexes ----

class PropertyIndexTest : public StoreTest {
  protected:
    NodeIndex red1, red2, blue, plain;
    void SetUp() override {
        // The Other node also has colour red and checks that indexes are per type; plain has no
        // colour at all.
        red1 = add("T", I(1), {{"colour", S("red")}});
        add("Other", I(9), {{"colour", S("red")}});
        blue = add("T", I(2), {{"colour", S("blue")}});
        red2 = add("T", I(3), {{"colour", S("red")}});
        plain = add("T", I(4));
    }
    DirGraph::IndexStats stats(std::string_view property) {
        // EXPECT rather than ASSERT, so a missing index fails the test but still returns default
        // stats.
        auto s = g.get_index_stats(name("T"), name(property));
        EXPECT_TRUE(s.has_value());
        return s.value_or(DirGraph::IndexStats{});
    }
};

TEST_F(PropertyIndexTest, FilesNodesWithThePropertyInTypeOrder) {
    // The count returned is of distinct values, red and blue; plain is not filed, giving 3 entries
    // and 3 / 2 = 1.5 per value.
    EXPECT_EQ(g.create_index(name("T"), name("colour")), 2u);
    const auto s = stats("colour");
    EXPECT_EQ(s.unique_values, 2u);
    EXPECT_EQ(s.total_entries, 3u);
    EXPECT_DOUBLE_EQ(s.avg_entries_per_value, 1.5);
    EXPECT_EQ(lookup("T", "colour", S("red")), (Nodes{red1, red2}));
    EXPECT_EQ(lookup("T", "colour", S("green")), std::nullopt);
    EXPECT_TRUE(g.has_index(name("T"), name("colour")));
    EXPECT_TRUE(g.type_has_indexes(name("T")));
    EXPECT_FALSE(g.type_has_indexes(name("Other")));
}

TEST_F(PropertyIndexTest, KeysCompareStrictlyByVariant) {
    g.set_node_property(red1, name("v"), I(5));
    g.set_node_property(blue, name("v"), F(kNaN));
    g.set_node_property(red2, name("v"), F(kNaN));
    g.set_node_property(plain, name("v"), Null());
    // 5, two NaNs and Null give 4 entries, since a NaN key never equals another; an explicit Null
    // is filed like any value.
    EXPECT_EQ(g.create_index(name("T"), name("v")), 4u);  // NaNs never share an entry
    EXPECT_EQ(lookup("T", "v", I(5)), (Nodes{red1}));
    // Unlike id lookup, index keys match only within the same variant, so F(5.0) and U(5) miss
    // I(5).
    EXPECT_EQ(lookup("T", "v", F(5.0)), std::nullopt);
    EXPECT_EQ(lookup("T", "v", U(5)), std::nullopt);
    EXPECT_EQ(lookup("T", "v", F(kNaN)), std::nullopt);
    EXPECT_EQ(lookup("T", "v", Null()), (Nodes{plain}));
}

TEST_F(PropertyIndexTest, TitleIndexSeesOnlyATitleProperty) {
    // Only a property named title is filed; the node's own title S("t"), given to every node by
    // add, is not.
    g.set_node_property(blue, name("title"), S("t"));
    EXPECT_EQ(g.create_index(name("T"), name("title")), 1u);
    EXPECT_EQ(lookup("T", "title", S("t")), (Nodes{blue}));
}

TEST_F(PropertyIndexTest, CreateAgainRebuildsAndDropForgets) {
    g.create_index(name("T"), name("colour"));
    g.set_node_property(plain, name("colour"), S("green"));
    // A plain property write does not refresh the index; the second create rebuilds it and files
    // green.
    EXPECT_EQ(lookup("T", "colour", S("green")), std::nullopt);  // not a tracked write
    EXPECT_EQ(g.create_index(name("T"), name("colour")), 3u);
    EXPECT_EQ(lookup("T", "colour", S("green")), (Nodes{plain}));

    EXPECT_TRUE(g.drop_index(name("T"), name("colour")));
    // Dropping a second time reports false, since nothing is left to drop.
    EXPECT_FALSE(g.drop_index(name("T"), name("colour")));
    EXPECT_FALSE(g.has_index(name("T"), name("colour")));
    EXPECT_EQ(g.get_index_stats(name("T"), name("colour")), std::nullopt);
    EXPECT_EQ(lookup("T", "colour", S("red")), std::nullopt);
}

TEST_F(PropertyIndexTest, TypeWithoutNodesGetsAnEmptyIndex) {
    // The index exists with zero counts, and its average is 0 rather than a division of zero by
    // zero.
    EXPECT_EQ(g.create_index(name("Empty"), name("colour")), 0u);
    const auto s = g.get_index_stats(name("Empty"), name("colour"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->unique_values, 0u);
    EXPECT_EQ(s->total_entries, 0u);
    EXPECT_EQ(s->avg_entries_per_value, 0.0);
}

// ---- composite indexes ----

class CompositeIndexTest : public StoreTest {
  protected:
    NodeIndex both1, both2, only_a, neither, nulls;
    void SetUp() override {
        // both1 and both2 share (1, 2); only_a lacks b; neither has none of a and b; nulls sets
        // both to an explicit Null.
        both1 = add("T", I(1), {{"a", I(1)}, {"b", I(2)}});
        both2 = add("T", I(2), {{"a", I(1)}, {"b", I(2)}});
        only_a = add("T", I(3), {{"a", I(1)}});
        neither = add("T", I(4), {{"c", I(1)}});
        nulls = add("T", I(5), {{"a", Null()}, {"b", Null()}});
    }
};

TEST_F(CompositeIndexTest, FilesCombinationsWithNullForMissingProperties) {
    // Two combinations are filed, (1, 2) and (1, Null). A node whose values are all Null, missing
    // or explicit, is not filed, unlike a single-property index that files an explicit Null.
    EXPECT_EQ(g.create_composite_index(name("T"), names({"a", "b"})), 2u);
    const auto s = g.get_composite_index_stats(name("T"), names({"a", "b"}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->unique_values, 2u);
    EXPECT_EQ(s->total_entries, 3u);
    EXPECT_DOUBLE_EQ(s->avg_entries_per_value, 1.5);
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), I(2)}), (Nodes{both1, both2}));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), Null()}), (Nodes{only_a}));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {Null(), Null()}), std::nullopt);
    // Composite keys compare by variant too, and value order follows the index's property order.
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {F(1.0), I(2)}), std::nullopt);
    EXPECT_EQ(lookup_composite("T", {"b", "a"}, {I(2), I(1)}), std::nullopt);
}

TEST_F(CompositeIndexTest, PropertyOrderNamesADifferentIndex) {
    g.create_composite_index(name("T"), names({"a", "b"}));
    EXPECT_TRUE(g.has_composite_index(name("T"), names({"a", "b"})));
    EXPECT_FALSE(g.has_composite_index(name("T"), names({"b", "a"})));
    EXPECT_FALSE(g.drop_composite_index(name("T"), names({"b", "a"})));
    EXPECT_EQ(g.get_composite_index_stats(name("T"), names({"b", "a"})), std::nullopt);
    EXPECT_TRUE(g.drop_composite_index(name("T"), names({"a", "b"})));
    EXPECT_TRUE(g.composite_indexes().empty());
}

TEST_F(CompositeIndexTest, EmptyPropertyListMakesAnEmptyIndex) {
    // An empty property list still creates an index, with no values filed.
    EXPECT_EQ(g.create_composite_index(name("T"), {}), 0u);
    EXPECT_TRUE(g.has_composite_index(name("T"), {}));
}

struct CoverCase {
    const char* label;
    std::vector<std::string> names;
    std::optional<bool> exact;  // none: no index covers
};

class CoveringTest : public StoreTest, public ::testing::WithParamInterface<CoverCase> {};

// An index covers when each of its names occurs among the wanted ones; it is exact only when
// nothing else is wanted.
TEST_P(CoveringTest, FindsAnIndexWhoseNamesAllOccur) {
    g.create_composite_index(name("T"), names({"a", "b"}));
    g.create_composite_index(name("U"), names({"c"}));
    std::vector<NameId> wanted;
    for (const auto& text : GetParam().names) wanted.push_back(name(text));
    const auto found = g.find_covering_composite_index(name("T"), wanted);
    ASSERT_EQ(found.has_value(), GetParam().exact.has_value());
    if (!found) return;
    EXPECT_EQ(found->exact, *GetParam().exact);
    EXPECT_EQ(found->key->properties, names({"a", "b"}));
}

// A repeated name counts as an extra, so {a, b, b} is covered but not exactly; {a} lacks b, and
// U's index on c is never looked at for type T.
INSTANTIATE_TEST_SUITE_P(Cases, CoveringTest,
                         ::testing::Values(CoverCase{"SameOrder", {"a", "b"}, true},
                                           CoverCase{"OtherOrder", {"b", "a"}, true},
                                           CoverCase{"Superset", {"a", "c", "b"}, false},
                                           CoverCase{"RepeatedName", {"a", "b", "b"}, false},
                                           CoverCase{"Subset", {"a"}, std::nullopt},
                                           CoverCase{"OtherType", {"c"}, std::nullopt},
                                           CoverCase{"NoNames", {}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, AnIndexWithoutPropertiesCoversExactlyNoNamesAndPartlyAnyNames) {
    // An index with no names has none missing from any list, so it covers everything, exactly only
    // the empty list.
    g.create_composite_index(name("T"), {});
    const auto none = g.find_covering_composite_index(name("T"), {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->exact);
    const auto some = g.find_covering_composite_index(name("T"), names({"x"}));
    ASSERT_TRUE(some);
    EXPECT_FALSE(some->exact);
}

// ---- upkeep under single-node writes ----

class UpkeepTest : public StoreTest {
  protected:
    NodeIndex n0, n1, n2;
    void SetUp() override {
        // The indexes are created after the nodes, so creation files n0 and n1 under red and (1,
        // 2), and n2 under blue; n2 has neither a nor b and stays out of the composite.
        n0 = add("T", I(0), {{"colour", S("red")}, {"a", I(1)}, {"b", I(2)}});
        n1 = add("T", I(1), {{"colour", S("red")}, {"a", I(1)}, {"b", I(2)}});
        n2 = add("T", I(2), {{"colour", S("blue")}});
        g.create_index(name("T"), name("colour"));
        g.create_composite_index(name("T"), names({"a", "b"}));
    }
    // A write followed by the upkeep call its writer makes.
    void set(NodeIndex n, std::string_view property, Value value) {
        // The old value is copied before the write, so the upkeep call gets the value as it was,
        // or nullptr when the property was absent.
        const Value* current = g.node_property(n, name(property));
        const std::optional<Value> old = current ? std::optional<Value>(*current) : std::nullopt;
        g.set_node_property(n, name(property), value);
        g.update_indexes_for_property_change(name("T"), n, name(property), old ? &*old : nullptr,
                                             value);
    }
    void unset(NodeIndex n, std::string_view property) {
        // Returns the removed value, which the index upkeep needs to find the entry to leave;
        // removing an absent property fails the helper.
        const auto old = g.remove_node_property(n, name(property));
        ASSERT_TRUE(old);
        g.remove_property_from_indexes(name("T"), n, name(property), *old);
    }
    size_t unique_values() { return g.get_index_stats(name("T"), name("colour"))->unique_values; }
};

TEST_F(UpkeepTest, SetMovesTheNodeBetweenValueLists) {
    set(n2, "colour", S("red"));
    // n2 moves from blue to the end of red, and blue, left with no nodes, disappears, giving 1
    // unique value.
    EXPECT_EQ(lookup("T", "colour", S("red")), (Nodes{n0, n1, n2}));
    EXPECT_EQ(lookup("T", "colour", S("blue")), std::nullopt);  // its last node left
    EXPECT_EQ(unique_values(), 1u);

    set(n0, "colour", S("red"));  // same value: to the end of the list
    // Setting the same value still takes n0 out and appends it, so it moves to the end.
    EXPECT_EQ(lookup("T", "colour", S("red")), (Nodes{n1, n2, n0}));

    set(n1, "colour", Null());
    EXPECT_EQ(lookup("T", "colour", Null()), (Nodes{n1}));
    EXPECT_EQ(lookup("T", "colour", S("red")), (Nodes{n2, n0}));
}

TEST_F(UpkeepTest, SetOfAnAbsentPropertyOnlyAppends) {
    const NodeIndex fresh = add("T", I(3));
    set(fresh, "colour", S("blue"));
    // With no old value there is no list to leave; fresh is appended after n2.
    EXPECT_EQ(lookup("T", "colour", S("blue")), (Nodes{n2, fresh}));
}

TEST_F(UpkeepTest, SetRefilesTheNodeInCompositeIndexes) {
    set(n0, "b", I(3));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), I(2)}), (Nodes{n1}));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), I(3)}), (Nodes{n0}));
    set(n1, "b", I(3));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), I(2)}), std::nullopt);
    EXPECT_EQ(g.get_composite_index_stats(name("T"), names({"a", "b"}))->unique_values, 1u);
    set(n2, "a", I(1));  // none of the composite's properties before
    // n2 gains a = 1 with no b, so it is now filed under (1, Null).
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), Null()}), (Nodes{n2}));
}

TEST_F(UpkeepTest, RemoveTakesTheNodeOutAndRefilesCombinations) {
    unset(n2, "colour");
    EXPECT_EQ(lookup("T", "colour", S("blue")), std::nullopt);
    // Losing a refiles n0 under (Null, 2); losing b too leaves only Nulls, so n0 leaves the
    // composite and 1 entry (n1) remains.
    unset(n0, "a");
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {Null(), I(2)}), (Nodes{n0}));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {I(1), I(2)}), (Nodes{n1}));
    unset(n0, "b");
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {Null(), I(2)}), std::nullopt);
    EXPECT_EQ(g.get_composite_index_stats(name("T"), names({"a", "b"}))->total_entries, 1u);
}

TEST_F(UpkeepTest, UnindexedPropertiesAndOtherTypesAreLeftAlone) {
    const auto composite_before = g.composite_indexes();
    set(n0, "colour", S("green"));  // no composite index names colour
    set(n0, "z", I(1));
    EXPECT_TRUE(same_indexes(g.composite_indexes(), composite_before));
    const auto property_before = g.property_indexes();
    // The type argument decides: with Other, nothing is touched even though n1 is of type T and
    // has those properties.
    g.update_indexes_for_property_change(name("Other"), n1, name("colour"), nullptr, S("x"));
    g.remove_property_from_indexes(name("Other"), n1, name("a"), I(1));
    EXPECT_TRUE(same_indexes(g.property_indexes(), property_before));
    EXPECT_TRUE(same_indexes(g.composite_indexes(), composite_before));
}

TEST_F(UpkeepTest, NewNodesAreFiledUnderTheirValues) {
    const NodeIndex with = add("T", I(3), {{"colour", Null()}, {"b", I(2)}});
    const NodeIndex without = add("T", I(4), {{"other", I(1)}});
    // `with` is filed under an explicit Null colour and under (Null, 2); `without` has none of the
    // indexed properties and is filed nowhere.
    g.index_new_node(name("T"), with);
    g.index_new_node(name("T"), without);
    EXPECT_EQ(lookup("T", "colour", Null()), (Nodes{with}));
    EXPECT_EQ(lookup_composite("T", {"a", "b"}, {Null(), I(2)}), (Nodes{with}));
    // Composite entries are n0, n1 and with (3); colour entries are n0, n1, n2 and with (4).
    EXPECT_EQ(g.get_composite_index_stats(name("T"), names({"a", "b"}))->total_entries, 3u);
    EXPECT_EQ(g.get_index_stats(name("T"), name("colour"))->total_entries, 4u);
}

TEST_F(UpkeepTest, VacantOrOutOfRangeSlotsChangeNothing) {
    const NodeIndex gone = add("T", I(3), {{"a", I(1)}, {"b", I(2)}});
    remove(gone);
    const auto property_before = g.property_indexes();
    const auto composite_before = g.composite_indexes();
    // A vacant slot and an index past every slot are both ignored; the copies taken above show
    // nothing moved.
    g.index_new_node(name("T"), gone);
    g.index_new_node(name("T"), 1000);
    g.update_composite_indexes_for_node(name("T"), gone, name("a"));
    g.update_composite_indexes_for_node(name("T"), 1000, name("a"));
    EXPECT_TRUE(same_indexes(g.property_indexes(), property_before));
    EXPECT_TRUE(same_indexes(g.composite_indexes(), composite_before));
}

TEST_F(UpkeepTest, RebuildFromKeysRecreatesTheNamedIndexes) {
    ASSERT_TRUE(g.drop_index(name("T"), name("colour")));
    ASSERT_TRUE(g.drop_composite_index(name("T"), names({"a", "b"})));
    // The saved keys list colour, a, and the composite in the order b, a; rebuilding creates each
    // one from them.
    g.set_saved_indexes({{"T", "colour"}, {"T", "a"}}, {{"T", {"b", "a"}}});
    g.rebuild_indexes_from_keys();
    EXPECT_EQ(g.property_indexes().size(), 2u);
    EXPECT_EQ(lookup("T", "colour", S("red")), (Nodes{n0, n1}));
    // The composite is rebuilt in its saved order {b, a}, so it is queried with values in that
    // order; the saved lists themselves stay.
    EXPECT_EQ(lookup_composite("T", {"b", "a"}, {I(2), I(1)}), (Nodes{n0, n1}));
    EXPECT_EQ(g.saved_property_indexes().size(), 2u);
    EXPECT_EQ(g.saved_composite_indexes().size(), 1u);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using namespace test;

// Every change to a table's rows or to the type lists names new rows; a copy
// holds the same rows and keeps its original's stamp.
struct RowsChange {
    // A plain function pointer, so each case is a lambda without captures.
    const char* label;
    void (*run)(DirGraph&);
};

class RowsStampTest : public ::testing::TestWithParam<RowsChange> {
  protected:
    void SetUp() override {
        // Six P nodes with ids and k = 0..5, one R edge, then a Q node, so P's rows and type list
        // start equal and ascending.
        for (int64_t i = 0; i < 6; ++i) {
            nodes.push_back(g.add_node(g.intern("P"), I(i), S("t")));
            g.set_node_property(nodes.back(), g.intern("k"), I(i));
        }
        g.add_edge(nodes[0], nodes[1], g.intern("R"));
        g.add_node(g.intern("Q"), I(9), S("q"));
    }
    DirGraph g;
    std::vector<NodeIndex> nodes;
};

TEST_P(RowsStampTest, RenewsTheStampAndTheRowOrderAnswer) {
    const uint32_t t = *g.find_node_table(g.intern("P"));
    ASSERT_TRUE(g.type_list_is_table_rows(t));
    ASSERT_TRUE(g.type_list_ascending(g.intern("P")));
    const uint64_t before = g.rows_stamp();
    // The copy is taken before the change and must keep the stamp it shares with the unchanged
    // original.
    DirGraph copy = g;
    EXPECT_EQ(copy.rows_stamp(), before);
    GetParam().run(g);
    EXPECT_NE(g.rows_stamp(), before) << GetParam().label;
    EXPECT_EQ(copy.rows_stamp(), before) << GetParam().label;
    // The answer is asked again for the new stamp: it is what a fresh compare says.
    const auto p = g.find_node_table(g.intern("P"));
    // With no table for P left there is nothing further to compare.
    if (!p) return;
    const NodeTable& table = g.node_table(*p);
    std::vector<NodeIndex> live;
    // Vacated rows hold `kNoIndex` and are skipped, so only live rows are compared with the type
    // list.
    for (NodeIndex n : table.row_node) {
        if (n != kNoIndex) live.push_back(n);
    }
    EXPECT_EQ(g.type_list_is_table_rows(*p),
              !live.empty() && live == g.nodes_of_type(g.intern("P")))
        << GetParam().label;
    const std::vector<NodeIndex>& list = g.nodes_of_type(g.intern("P"));
    // `adjacent_find` with greater_equal stops at the first pair not strictly rising; finding
    // none, which includes an empty list, means ascending.
    EXPECT_EQ(g.type_list_ascending(g.intern("P")),
              std::adjacent_find(list.begin(), list.end(), std::greater_equal<>()) == list.end())
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, RowsStampTest,
    ::testing::Values(
        RowsChange{"add_node", [](DirGraph& g) { g.add_node(g.intern("P"), I(20), S("t")); }},
        RowsChange{"add_node of another type",
                   [](DirGraph& g) { g.add_node(g.intern("Q"), I(20), S("t")); }},
        RowsChange{"add_node_rows",
                   [](DirGraph& g) {
                       g.add_node_rows(g.intern("New"), {I(1), I(2)}, {S("a"), S("b")});
                   }},
        RowsChange{"remove_node", [](DirGraph& g) { g.remove_node(2); }},
        RowsChange{"add_node into a vacated slot",
                   [](DirGraph& g) {
                       g.remove_node(2);
                       g.add_node(g.intern("P"), I(20), S("t"));
                   }},
        RowsChange{"remove_nodes",
                   [](DirGraph& g) {
                       const std::vector<NodeIndex> gone{1, 3};
                       remove_nodes(g, gone);
                   }},
        RowsChange{"set_node_type", [](DirGraph& g) { g.set_node_type(2, g.intern("Q")); }},
        RowsChange{"ensure_node_table", [](DirGraph& g) { g.ensure_node_table(g.intern("Z")); }},
        RowsChange{"mutable_node_table", [](DirGraph& g) { g.mutable_node_table(0); }},
        RowsChange{"mutable_nodes_of_type",
                   [](DirGraph& g) {
                       auto& list = g.mutable_nodes_of_type(g.intern("P"));
                       std::swap(list[0], list[1]);
                   }},
        RowsChange{"rebuild_type_indices", [](DirGraph& g) { g.rebuild_type_indices(); }},
        RowsChange{"reindex", [](DirGraph& g) { g.reindex(); }},
        RowsChange{"vacuum",
                   [](DirGraph& g) {
                       // remove_nodes already renews the stamp; the check below shows vacuum
                       // renews it again.
                       const std::vector<NodeIndex> gone{0};
                       remove_nodes(g, gone);
                       const uint64_t removed = g.rows_stamp();
                       g.vacuum();
                       EXPECT_NE(g.rows_stamp(), removed);
                   }},
        RowsChange{"rebuild_storage",
                   [](DirGraph& g) {
                       // Only live nodes are kept, reversed and with no edges, so the rebuilt
                       // slots hold the nodes in the opposite order.
                       std::vector<std::optional<NodeData>> nodes;
                       for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
                           if (g.is_live(n)) nodes.emplace_back(g.node_data(n));
                       }
                       std::reverse(nodes.begin(), nodes.end());
                       g.rebuild_storage(std::move(nodes), {});
                       g.rebuild_type_indices();
                   }},
        RowsChange{"restore",
                   [](DirGraph& g) {
                       // Assigning a fresh store, then appending a restored node and placing it,
                       // each step giving a new stamp.
                       g = DirGraph();
                       g.append_restored_node(g.intern("P"), I(1), S("t"));
                       const uint64_t appended = g.rows_stamp();
                       g.place_restored_nodes({0});
                       EXPECT_NE(g.rows_stamp(), appended);
                   }}),
    [](const ::testing::TestParamInfo<RowsChange>& info) {
        // GoogleTest names allow only letters, digits and underscores, so every other character of
        // the label becomes '_'.
        std::string name;
        for (const char* c = info.param.label; *c; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });

TEST(RowsStamp, NoTwoStoresShareAStampAndReadsKeepIt) {
    DirGraph a;
    DirGraph b;
    // Even two empty stores get different stamps.
    EXPECT_NE(a.rows_stamp(), b.rows_stamp());
    const NodeIndex n = a.add_node(a.intern("P"), I(1), S("t"));
    const uint64_t stamp = a.rows_stamp();
    // A property write and the reads below leave the stamp unchanged.
    a.set_node_property(n, a.intern("k"), I(2));
    (void)a.type_list_is_table_rows(0);
    (void)a.get_node_by_id(a.intern("P"), I(1));
    EXPECT_EQ(a.rows_stamp(), stamp);
    EXPECT_TRUE(a.type_list_is_table_rows(0));
    // The rows go with a move; the store left behind names other rows.
    DirGraph moved = std::move(a);
    EXPECT_EQ(moved.rows_stamp(), stamp);
    EXPECT_NE(a.rows_stamp(), stamp);  // NOLINT(bugprone-use-after-move)
    a = std::move(moved);
    EXPECT_EQ(a.rows_stamp(), stamp);
    EXPECT_NE(moved.rows_stamp(), stamp);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace tw
