// The slots stamp: renewed by exactly the changes that make a node index name
// another node or none, kept by every other change and by a copy.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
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

// The label names the test and tags failures; moves_slots says whether run must change the stamp.
struct StoreChange {
    const char* label;
    void (*run)(DirGraph&);
    bool moves_slots;
};

// P 0..5 (property k) in slots 0..5, an edge R 0 -> 1, Q 9 in slot 6 and
// slot 3 vacant.
DirGraph sample() {
    DirGraph g;
    for (int64_t i = 0; i < 6; ++i) {
        const NodeIndex n = g.add_node(g.intern("P"), I(i), S("t"));
        g.set_node_property(n, g.intern("k"), I(i));
    }
    // The edge joins nodes 0 and 1, so the removals and the vacuum below act on a store that has
    // edges.
    g.add_edge(0, 1, g.intern("R"));
    g.add_node(g.intern("Q"), I(9), S("q"));
    // Slot 3 is left vacant, so one add_node can reuse a slot and vacuum has a gap to compact.
    const std::vector<NodeIndex> gone{3};
    remove_nodes(g, gone);
    return g;
}

class SlotsStampTest : public ::testing::TestWithParam<StoreChange> {};

TEST_P(SlotsStampTest, IsRenewedOnlyWhenNodeSlotsAreTakenVacatedOrLaidAnew) {
    DirGraph g = sample();
    const uint64_t before = g.slots_stamp();
    // A copy taken before the change must carry the stamp over, and changing g afterwards must not
    // touch the copy.
    const DirGraph copy = g;
    EXPECT_EQ(copy.slots_stamp(), before);
    GetParam().run(g);
    EXPECT_EQ(g.slots_stamp() != before, GetParam().moves_slots) << GetParam().label;
    EXPECT_EQ(copy.slots_stamp(), before) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, SlotsStampTest,
    ::testing::Values(
        StoreChange{"add_node into a vacant slot",
                    [](DirGraph& g) { g.add_node(g.intern("P"), I(20), S("t")); }, true},
        StoreChange{"add_node into a new slot",
                    [](DirGraph& g) {
                        // This first node fills vacant slot 3, so the second must open slot 7; the
                        // stamp has to change at each step, not only once.
                        g.add_node(g.intern("P"), I(20), S("t"));
                        const uint64_t reused = g.slots_stamp();
                        g.add_node(g.intern("Q"), I(21), S("t"));
                        EXPECT_NE(g.slots_stamp(), reused);
                    },
                    true},
        StoreChange{"add_node_rows",
                    [](DirGraph& g) {
                        g.add_node_rows(g.intern("New"), {I(1), I(2)}, {S("a"), S("b")});
                    },
                    true},
        StoreChange{"remove_node", [](DirGraph& g) { g.remove_node(2); }, true},
        StoreChange{"remove_nodes",
                    [](DirGraph& g) {
                        const std::vector<NodeIndex> gone{1, 4};
                        remove_nodes(g, gone);
                    },
                    true},
        StoreChange{"vacuum", [](DirGraph& g) { g.vacuum(); }, true},
        StoreChange{"rebuild_storage",
                    [](DirGraph& g) {
                        // Only live nodes are gathered, in slot order, so rebuilding lays six
                        // nodes into fresh slots with no gap where slot 3 was.
                        std::vector<std::optional<NodeData>> nodes;
                        for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
                            if (g.is_live(n)) nodes.emplace_back(g.node_data(n));
                        }
                        g.rebuild_storage(std::move(nodes), {});
                    },
                    true},
        StoreChange{"restore",
                    [](DirGraph& g) {
                        // The restored node is appended first and placed afterwards; the stamp
                        // must change again at placement, not only at the append.
                        g = DirGraph();
                        g.append_restored_node(g.intern("P"), I(1), S("t"));
                        const uint64_t appended = g.slots_stamp();
                        g.place_restored_nodes({0});
                        EXPECT_NE(g.slots_stamp(), appended);
                    },
                    true},
        StoreChange{"set_node_property",
                    [](DirGraph& g) { g.set_node_property(1, g.intern("k"), I(7)); }, false},
        StoreChange{"set_node_title", [](DirGraph& g) { g.set_node_title(1, S("u")); }, false},
        StoreChange{"set_node_type", [](DirGraph& g) { g.set_node_type(2, g.intern("Q")); }, false},
        StoreChange{"add_edge and remove_edge",
                    [](DirGraph& g) { g.remove_edge(g.add_edge(4, 5, g.intern("R"))); }, false},
        StoreChange{"failed remove_node of a vacant slot",
                    [](DirGraph& g) { EXPECT_FALSE(g.remove_node(3)); }, false},
        StoreChange{"mutable_node_table", [](DirGraph& g) { g.mutable_node_table(0); }, false},
        StoreChange{"reindex", [](DirGraph& g) { g.reindex(); }, false},
        StoreChange{"create_index and id index",
                    [](DirGraph& g) {
                        g.create_index(g.intern("P"), g.intern("k"));
                        (void)g.get_node_by_id(g.intern("P"), I(1));
                    },
                    false},
        StoreChange{"vacuum with nothing to compact",
                    [](DirGraph& g) {
                        // The row counts as moving slots because this add_node renews the stamp;
                        // the inner check shows that a vacuum with no gap left keeps it.
                        g.add_node(g.intern("P"), I(20), S("t"));  // fills slot 3
                        const uint64_t full = g.slots_stamp();
                        g.vacuum();
                        EXPECT_EQ(g.slots_stamp(), full);
                    },
                    true}),
    [](const ::testing::TestParamInfo<StoreChange>& info) {
        // Test names may hold only letters, digits and underscores, so each other character of the
        // label becomes '_', e.g. "add_node into a vacant slot" becomes
        // "add_node_into_a_vacant_slot".
        std::string name;
        for (const char* c = info.param.label; *c; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });

// Both move construction and move assignment hand the stamp to the target and give the source a
// new one, so the source never matches the store it moved into.
TEST(SlotsStamp, NoTwoStoresShareOneAndAMovedFromStoreTakesAFreshOne) {
    DirGraph a;
    DirGraph b;
    EXPECT_NE(a.slots_stamp(), b.slots_stamp());
    a.add_node(a.intern("P"), I(1), S("t"));
    const uint64_t stamp = a.slots_stamp();
    DirGraph moved = std::move(a);
    EXPECT_EQ(moved.slots_stamp(), stamp);
    EXPECT_NE(a.slots_stamp(), stamp);  // NOLINT(bugprone-use-after-move)
    a = std::move(moved);
    EXPECT_EQ(a.slots_stamp(), stamp);
    EXPECT_NE(moved.slots_stamp(), stamp);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace tw
