// Traversal, expansion by hops and set operations between selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/errors.h"
#include "graph/query/chain_methods.h"
#include "graph/query/expansion.h"
#include "graph/query/set_operations.h"
#include "graph/query/traversal.h"
#include "graph/store/dir_graph.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;
using Groups = std::vector<std::pair<std::optional<NodeIndex>, Nodes>>;

// Takes the vector by value, so the caller's list keeps its order; tests sort both sides so that
// comparisons do not depend on the order traversal emits nodes in.
Nodes sorted(Nodes nodes) {
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Builds a map with a single condition; further conditions can be added to the result with
// add_condition, as the target-condition test does for "type".
ConditionMap where(std::string key, FilterCondition condition) {
    ConditionMap conditions;
    add_condition(conditions, std::move(key), std::move(condition));
    return conditions;
}

FilterCondition compare(ConditionOp op, Value operand) {
    return FilterCondition::compare(op, std::move(operand));
}

// Each test gets a fresh empty DirGraph, so node indices start over and the first node added is
// index 0, the second 1, and so on; many expectations below are written as those raw numbers.
class GraphTest : public ::testing::Test {
  protected:
    DirGraph g;

    // The id value is the slot count at the time of the call, so ids follow the order nodes are
    // added. The "rank" property is set only when a rank is given, which leaves other nodes
    // without it for the filter and sort tests.
    NodeIndex add(std::string_view type = "P", std::optional<int64_t> rank = std::nullopt) {
        const NodeIndex n = g.add_node(g.intern(type), Value::int64(int64_t(g.node_slot_count())),
                                       Value::string("t"));
        if (rank) g.set_node_property(n, g.intern("rank"), Value::int64(*rank));
        return n;
    }
    // Registers the type as a connection type on every link, so traversal's check that the
    // requested type exists finds it (see the "Connection type ... does not exist" error case).
    EdgeIndex link(NodeIndex from, NodeIndex to, std::string_view type = "KNOWS") {
        const EdgeIndex e = g.add_edge(from, to, g.intern(type));
        g.note_connection_type(g.intern(type));
        return e;
    }
    // Besides removing the node, the helper erases it from the per-type list itself, so the type
    // index does not keep listing the vacant slot.
    void remove(NodeIndex n) {
        const NameId type = g.node_type(n);
        ASSERT_TRUE(g.remove_node(n));
        std::erase(g.mutable_nodes_of_type(type), n);
    }

    // A selection whose current level holds `groups`, with a plan step so
    // that its emptiness means what it says.
    static CurrentSelection selection_of(const Groups& groups) {
        CurrentSelection selection;
        for (const auto& [parent, nodes] : groups) {
            selection.current_level().add_selection(parent, nodes);
        }
        selection.add_plan_step(PlanStep("TYPE_FILTER", "P", 0));
        return selection;
    }
    // Keeps groups in level order and node lists in stored order, unlike reached, so it is used
    // where order or a group without a parent must be checked.
    static Groups groups_of(const SelectionLevel& level) {
        Groups groups;
        for (const auto& group : level.groups()) groups.emplace_back(group.parent, group.nodes);
        return groups;
    }
    // The groups of the last level by parent, each list sorted.
    static std::map<NodeIndex, Nodes> reached(const CurrentSelection& selection) {
        // value() throws on a group without a parent; this is only called on levels written by
        // traversal, whose groups are keyed by their source. A later group with the same parent
        // would replace an earlier map entry.
        std::map<NodeIndex, Nodes> out;
        for (const auto& group : selection.current_level().groups()) {
            out[group.parent.value()] = sorted(group.nodes);
        }
        return out;
    }
    // Defaults to following "KNOWS"; leaving direction unset follows connections both ways, as the
    // direction cases show.
    TraverseRequest request(std::optional<std::string> direction = std::nullopt) {
        TraverseRequest r;
        r.connection_type = "KNOWS";
        r.direction = std::move(direction);
        return r;
    }
};

// ---------------------------------------------------------------------------
// Traversal

struct DirectionCase {
    std::optional<std::string> direction;
    Nodes expected;  // reached from node 0, sorted
};

class TraverseDirectionTest : public GraphTest,
                              public ::testing::WithParamInterface<DirectionCase> {};

// 0 -> 1 twice, 2 -> 0, 0 -> 0, and 0 -> 3 of another type.
TEST_P(TraverseDirectionTest, FollowsOneTypeAndListsEachReachedNodeOnce) {
    // Indices are 0 to 3 in order, matching the numbers in the cases. Both-way traversal reaches a
    // itself through the self-loop, b only once despite the parallel connection, and never d
    // because "LIKES" is not followed.
    const NodeIndex a = add(), b = add(), c = add(), d = add();
    link(a, b);
    link(a, b);
    link(c, a);
    link(a, a);
    link(a, d, "LIKES");
    CurrentSelection selection = selection_of({{std::nullopt, {a}}});
    traverse_connections(g, selection, request(GetParam().direction));
    // Traversal appends a level for the reached nodes, so one starting level becomes two.
    ASSERT_EQ(selection.levels.size(), 2u);
    EXPECT_EQ(reached(selection), (std::map<NodeIndex, Nodes>{{a, GetParam().expected}}));
}

// Unset direction gives {0, 1, 2}, outgoing drops c (which points into a), and incoming drops b
// (which a points to); the self-loop counts in both directions.
INSTANTIATE_TEST_SUITE_P(Directions, TraverseDirectionTest,
                         ::testing::Values(DirectionCase{std::nullopt, {0, 1, 2}},
                                           DirectionCase{"outgoing", {0, 1}},
                                           DirectionCase{"incoming", {0, 2}}));

// The operation is recorded with the request's type, direction and limit on the new level only;
// level 0, the source level, keeps no operations.
TEST_F(GraphTest, TraverseRecordsOneTraverseOperationOnTheLevelItWrites) {
    const NodeIndex a = add(), b = add();
    link(a, b);
    CurrentSelection selection = selection_of({{std::nullopt, {a}}});
    TraverseRequest r = request("incoming");
    r.max_nodes = 5;
    traverse_connections(g, selection, r);
    ASSERT_EQ(selection.current_level().operations.size(), 1u);
    const auto& op = std::get<TraverseOperation>(selection.current_level().operations[0]);
    EXPECT_EQ(op.connection_type, "KNOWS");
    EXPECT_EQ(op.direction, std::optional<std::string>("incoming"));
    EXPECT_EQ(op.max_nodes, std::optional<uint64_t>(5));
    EXPECT_TRUE(selection.levels[0].operations.empty());
}

// Without a limit, a source reaching nothing (lone) gets no group. With a limit every source is
// handled on its own and gets a group, possibly empty; the node counts still agree because empty
// groups add no nodes. b reaches a through the connection a to b, since no direction means both
// ways.
TEST_F(GraphTest, SourcesReachingNothingGetAGroupOnlyWhenEachSourceIsProcessed) {
    const NodeIndex a = add(), b = add(), c = add(), lone = add();
    link(a, b);
    link(c, a);
    CurrentSelection plain = selection_of({{std::nullopt, {a, b, lone}}});
    traverse_connections(g, plain, request());
    EXPECT_EQ(reached(plain), (std::map<NodeIndex, Nodes>{{a, {b, c}}, {b, {a}}}));

    CurrentSelection limited = selection_of({{std::nullopt, {a, b, lone}}});
    TraverseRequest r = request();
    r.max_nodes = 10;
    traverse_connections(g, limited, r);
    EXPECT_EQ(reached(limited), (std::map<NodeIndex, Nodes>{{a, {b, c}}, {b, {a}}, {lone, {}}}));
    EXPECT_EQ(limited.current_level().node_count(), plain.current_level().node_count());
}

// Ranks 3, 9, 1, 7 sorted with false give 9, 7, 3, 1, so false means descending here; a limit of 2
// keeps leaves[1] (9) and leaves[3] (7), in that order because groups_of does not sort.
TEST_F(GraphTest, SortThenLimitPerSourceAndLimitZeroLeavesEmptyGroups) {
    const NodeIndex hub = add();
    Nodes leaves;
    for (int64_t rank : {3, 9, 1, 7}) {
        leaves.push_back(add("P", rank));
        link(hub, leaves.back());
    }
    CurrentSelection selection = selection_of({{std::nullopt, {hub}}});
    TraverseRequest r = request("outgoing");
    r.sort = SortSpec{{"rank", false}};
    r.max_nodes = 2;
    traverse_connections(g, selection, r);
    EXPECT_EQ(groups_of(selection.current_level()), (Groups{{hub, {leaves[1], leaves[3]}}}));

    // With a limit of 0 every source still gets a group, even leaves[0], which has no outgoing
    // connections, and every group is empty.
    CurrentSelection none = selection_of({{std::nullopt, {hub, leaves[0]}}});
    r.max_nodes = 0;
    traverse_connections(g, none, r);
    EXPECT_EQ(reached(none), (std::map<NodeIndex, Nodes>{{hub, {}}, {leaves[0], {}}}));
}

// Both target conditions must hold: low fails rank > 5, and other fails the type check although
// its rank 9 passes.
TEST_F(GraphTest, TargetConditionsFilterTheReachedNodes) {
    const NodeIndex a = add(), low = add("P", 1), high = add("P", 8), other = add("Q", 9);
    link(a, low);
    link(a, high);
    link(a, other);
    CurrentSelection selection = selection_of({{std::nullopt, {a}}});
    TraverseRequest r = request();
    r.target_conditions = where("rank", compare(ConditionOp::GreaterThan, Value::int64(5)));
    add_condition(*r.target_conditions, "type", compare(ConditionOp::Equals, Value::string("P")));
    traverse_connections(g, selection, r);
    EXPECT_EQ(reached(selection), (std::map<NodeIndex, Nodes>{{a, {high}}}));
}

struct ConnectionFilterCase {
    const char* label;
    ConditionMap conditions;
    Nodes expected;  // targets of node 0 whose connection passes, sorted
};

class ConnectionFilterTest : public GraphTest,
                             public ::testing::WithParamInterface<ConnectionFilterCase> {};

// 0 -> 1 since 2010, 0 -> 2 since 2020, 0 -> 3 without since, 0 -> 4 since Null.
TEST_P(ConnectionFilterTest, ConditionsOnConnectionPropertiesChooseTheConnectionsFollowed) {
    const NodeIndex a = add();
    const NameId since = g.intern("since");
    // Absent marks "leave the property unset", so the third connection has no since at all while
    // the fourth holds an explicit null.
    const Value values[] = {Value::int64(2010), Value::int64(2020), Value::absent(), Value::null()};
    for (const Value& value : values) {
        const EdgeIndex e = link(a, add());
        // Targets are added right after a, so they get indices 1 to 4 in the order of values.
        if (!value.is_absent()) g.set_edge_property(e, since, value);
    }
    CurrentSelection selection = selection_of({{std::nullopt, {a}}});
    TraverseRequest r = request("outgoing");
    r.connection_conditions = GetParam().conditions;
    traverse_connections(g, selection, r);
    EXPECT_EQ(reached(selection), (std::map<NodeIndex, Nodes>{{a, GetParam().expected}}))
        << GetParam().label;
}

// Missing and null values fail a comparison but pass an is-null test; a name never interned
// behaves like a missing property on every connection, and an empty map filters nothing.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ConnectionFilterTest,
    ::testing::Values(
        ConnectionFilterCase{"greater skips missing",
                             where("since", compare(ConditionOp::GreaterThan, Value::int64(2015))),
                             {2}},
        ConnectionFilterCase{
            "is null keeps missing and null", where("since", FilterCondition::is_null()), {3, 4}},
        ConnectionFilterCase{"empty map passes all", ConditionMap{}, {1, 2, 3, 4}},
        ConnectionFilterCase{"unknown name is null passes all",
                             where("never_seen", FilterCondition::is_null()),
                             {1, 2, 3, 4}},
        ConnectionFilterCase{"unknown name equality passes none",
                             where("never_seen", compare(ConditionOp::Equals, Value::int64(1))),
                             {}}));

// Every source, listed once or several times, with few or many neighbours
// and parallel connections, reaches exactly the distinct nodes at the other
// ends of its connections of the type.
TEST_F(GraphTest, ReachedNodesMatchABruteForceWalkOnARandomMultigraph) {
    // A fixed seed makes the multigraph the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    const int node_total = 300;
    for (int i = 0; i < node_total; ++i) add();
    auto pick = [&] {
        // Skewed so that a few hubs get far more than 16 neighbours.
        const int r = std::uniform_int_distribution<int>(0, 99)(random);
        // 40 of 100 draws land on nodes 0 to 3, the hubs; the rest map r to r * 3, for example r =
        // 55 gives node 165, so the other picks are multiples of 3 from 120 to 297.
        return static_cast<NodeIndex>(r < 40 ? r % 4 : r * node_total / 100);
    };
    struct Edge {
        NodeIndex from, to;
        bool knows;
    };
    std::vector<Edge> edges;
    for (int i = 0; i < 3000; ++i) {
        // Three of the four values 0 to 3 are non-zero, so about three quarters of the connections
        // are "KNOWS" and the rest "LIKES", which traversal must skip.
        Edge e{pick(), pick(), std::uniform_int_distribution<int>(0, 3)(random) != 0};
        link(e.from, e.to, e.knows ? "KNOWS" : "LIKES");
        edges.push_back(e);
    }
    Nodes level_nodes;
    // Drawn with the same skew, so hubs appear in the source list many times; a repeated source
    // must still give a single group.
    for (int i = 0; i < 120; ++i) level_nodes.push_back(pick());
    for (const auto& direction :
         {std::optional<std::string>(), std::optional<std::string>("incoming")}) {
        CurrentSelection selection = selection_of({{std::nullopt, level_nodes}});
        traverse_connections(g, selection, request(direction));
        std::map<NodeIndex, Nodes> expected;
        for (NodeIndex source : level_nodes) {
            std::set<NodeIndex> ends;
            for (const Edge& e : edges) {
                if (!e.knows) continue;
                // With no direction, connections leaving the source count; an entering connection
                // counts in both modes, and the set stores a self-loop's end once.
                if (!direction && e.from == source) ends.insert(e.to);
                if (e.to == source) ends.insert(e.from);
            }
            // Sources with no ends get no entry, matching the unlimited traversal that creates no
            // empty groups.
            if (!ends.empty()) expected[source] = Nodes(ends.begin(), ends.end());
        }
        EXPECT_EQ(reached(selection), expected);
        // Besides matching the walk, each group must hold distinct nodes, which parallel
        // connections would otherwise repeat.
        for (const auto& group : selection.current_level().groups()) {
            EXPECT_EQ(std::set<NodeIndex>(group.nodes.begin(), group.nodes.end()).size(),
                      group.nodes.size());
        }
    }
}

// With new_level false the current level is rewritten: the group with parent p has a and b
// replaced by the union of what they reach, {x, y}. The group without a parent and the empty group
// with parent x are left as they were.
TEST_F(GraphTest, InPlaceTraversalReplacesTheMembersOfGroupsWithAParent) {
    const NodeIndex p = add(), a = add(), b = add(), x = add(), y = add(), root = add();
    link(a, x);
    link(b, y);
    link(b, x);
    CurrentSelection selection = selection_of({{p, {a, b}}, {std::nullopt, {root}}, {x, {}}});
    selection.current_level().operations.push_back(CustomOperation{"earlier"});
    TraverseRequest r = request("outgoing");
    r.new_level = false;
    traverse_connections(g, selection, r);
    ASSERT_EQ(selection.levels.size(), 1u);
    Groups groups = groups_of(selection.current_level());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].first, std::optional<NodeIndex>(p));
    EXPECT_EQ(sorted(groups[0].second), (Nodes{x, y}));
    EXPECT_EQ(groups[1], (std::pair<std::optional<NodeIndex>, Nodes>{std::nullopt, {root}}));
    EXPECT_EQ(groups[2], (std::pair<std::optional<NodeIndex>, Nodes>{x, {}}));
    // The earlier custom operation does not survive: the rewritten level holds only the traverse
    // operation.
    ASSERT_EQ(selection.current_level().operations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TraverseOperation>(selection.current_level().operations[0]));
}

// The group parents 7 and 8 play no part in the result, since the new level is keyed by source
// node.
TEST_F(GraphTest, VacantRepeatedAndSourcelessEntriesAreHandled) {
    const NodeIndex a = add(), b = add(), gone = add();
    link(a, b);
    remove(gone);
    // a stands in two groups: one group for a. A vacant and an out-of-range
    // source reach nothing.
    CurrentSelection selection = selection_of({{7, {a, gone}}, {8, {a, 4000}}});
    traverse_connections(g, selection, request());
    EXPECT_EQ(reached(selection), (std::map<NodeIndex, Nodes>{{a, {b}}}));

    // Even when no source exists, traversal still adds a level, and that level is empty.
    CurrentSelection empty_groups = selection_of({{7, {}}});
    traverse_connections(g, empty_groups, request());
    EXPECT_EQ(empty_groups.levels.size(), 2u);
    EXPECT_TRUE(empty_groups.current_level().empty());
}

// Each field sets up one possible fault; the cases are arranged so that every earlier check must
// fire before the later faults are reached.
struct TraverseErrorCase {
    const char* label;
    std::string connection_type;
    std::optional<size_t> level_index;
    std::optional<std::string> direction;
    bool selection_has_groups;
    std::string message;
};

class TraverseErrorTest : public GraphTest,
                          public ::testing::WithParamInterface<TraverseErrorCase> {};

TEST_P(TraverseErrorTest, ChecksInOrderAndChangesNothing) {
    const TraverseErrorCase& c = GetParam();
    const NodeIndex a = add(), b = add();
    link(a, b);
    // A default CurrentSelection already holds one level but no groups, which the checks after the
    // call rely on.
    CurrentSelection selection =
        c.selection_has_groups ? selection_of({{std::nullopt, {a}}}) : CurrentSelection();
    TraverseRequest r = request(c.direction);
    r.connection_type = c.connection_type;
    r.level_index = c.level_index;
    try {
        traverse_connections(g, selection, r);
        FAIL() << c.label;
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Value);
        EXPECT_EQ(std::string(e.what()), c.message) << c.label;
    }
    // After any of these errors the selection keeps its single level and no operation was
    // recorded.
    EXPECT_EQ(selection.levels.size(), 1u);
    EXPECT_TRUE(selection.levels[0].operations.empty());
}

// The order shown is: connection type, then level index (1 is beyond the only level), then
// presence of source nodes, then direction, which is matched case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Errors, TraverseErrorTest,
    ::testing::Values(
        TraverseErrorCase{"unknown type before empty selection", "X", 5, "sideways", false,
                          "Connection type 'X' does not exist in graph"},
        TraverseErrorCase{"level before groups", "KNOWS", 1, "sideways", false,
                          "No valid source level found for traversal"},
        TraverseErrorCase{"groups before direction", "KNOWS", std::nullopt, "sideways", false,
                          "No source nodes available for traversal"},
        TraverseErrorCase{"direction is exact", "KNOWS", 0, "Outgoing", true,
                          "Invalid direction: Outgoing. Must be 'incoming' or 'outgoing'"}));

// A rebuilt connection-type set knows the types of the live edges.
TEST_F(GraphTest, ReindexAndCompactingVacuumKeepConnectionTypesTraversable) {
    // gone sits between a and b, so removing it and vacuuming moves b to a new slot and makes the
    // remap non-empty.
    const NodeIndex a = add(), gone = add(), b = add();
    link(a, b);
    // After reindex rebuilds the connection-type set from the live connections, "KNOWS" must still
    // be accepted.
    g.reindex();
    CurrentSelection selection = selection_of({{std::nullopt, {a}}});
    EXPECT_NO_THROW(traverse_connections(g, selection, request()));

    remove(gone);
    const auto remap = g.vacuum();
    ASSERT_FALSE(remap.empty());
    // Old indices are mapped through remap, since vacuum renumbers slots.
    CurrentSelection after = selection_of({{std::nullopt, {remap.at(a)}}});
    traverse_connections(g, after, request());
    EXPECT_EQ(reached(after), (std::map<NodeIndex, Nodes>{{remap.at(a), {remap.at(b)}}}));
}

// ---------------------------------------------------------------------------
// Expansion

TEST_F(GraphTest, ExpansionGrowsByHopsInBothDirections) {
    // Expansion ignores both type and direction: from c one hop reaches b over an entering "LIKES"
    // connection and d over a leaving one, and from a two hops reach c across "LIKES".
    const NodeIndex a = add(), b = add(), c = add(), d = add(), lone = add();
    link(a, b);
    link(b, c, "LIKES");
    link(c, d);
    link(a, a);
    struct Case {
        Nodes start;
        uint64_t hops;
        Nodes expected;
    };
    // Zero hops only removes duplicates from the start list; 1000 hops stops once a's component
    // {a, b, c, d} is covered; lone, with no connections, stays in the result.
    const Case cases[] = {
        {{a}, 1, {a, b}},          {{a}, 2, {a, b, c}},
        {{c}, 1, {b, c, d}},       {{a, lone}, 1, {a, b, lone}},
        {{a}, 1000, {a, b, c, d}}, {{d, a, d}, 0, {d, a}},
    };
    for (const Case& c : cases) {
        CurrentSelection selection = selection_of({{std::nullopt, c.start}});
        expand_selection(g, selection, c.hops);
        const Groups groups = groups_of(selection.current_level());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].first, std::nullopt);
        EXPECT_EQ(sorted(groups[0].second), sorted(c.expected)) << c.hops;
    }
}

// Small start sets walk connection lists, hubs stop the walk for a scan of
// all edges, and large frontiers scan at once: every way must agree with a
// plain breadth-first search.
TEST_F(GraphTest, ExpansionMatchesABreadthFirstSearchWhicheverWayItWalks) {
    std::mt19937 random(11);
    const int node_total = 400;
    for (int i = 0; i < node_total; ++i) add();
    std::vector<std::set<NodeIndex>> neighbours(node_total);
    // 30 of 100 draws go to hubs 0 to 2, giving them many neighbours; the rest are uniform over
    // all nodes.
    auto pick = [&] {
        const int r = std::uniform_int_distribution<int>(0, 99)(random);
        return static_cast<NodeIndex>(
            r < 30 ? r % 3 : std::uniform_int_distribution<int>(0, node_total - 1)(random));
    };
    for (int i = 0; i < 900; ++i) {
        const NodeIndex a = pick(), b = pick();
        // The reference neighbour sets are filled in both directions and for both types, because
        // expansion follows every connection either way.
        link(a, b, i % 2 ? "KNOWS" : "LIKES");
        neighbours[a].insert(b);
        neighbours[b].insert(a);
    }
    // gone is added after the 400 others and then removed, so its slot is vacant; it stays in the
    // expected result as a start node but is never walked.
    const NodeIndex gone = add();
    remove(gone);
    // Start nodes are 5, 7, 9 and onward; with 150 of them the last is 303, still within the 400
    // nodes.
    for (const size_t start_size : {1, 4, 150}) {
        Nodes start;
        for (size_t i = 0; i < start_size; ++i) start.push_back(static_cast<NodeIndex>(5 + i * 2));
        start.push_back(gone);
        for (uint64_t hops = 0; hops <= 3; ++hops) {
            std::set<NodeIndex> expected(start.begin(), start.end());
            std::set<NodeIndex> frontier = expected;
            // Plain breadth-first search by levels: only nodes first seen at a hop form the next
            // frontier.
            for (uint64_t h = 0; h < hops; ++h) {
                std::set<NodeIndex> next;
                for (NodeIndex v : frontier) {
                    if (v == gone) continue;
                    for (NodeIndex w : neighbours[v]) {
                        if (expected.insert(w).second) next.insert(w);
                    }
                }
                frontier = next;
            }
            CurrentSelection selection = selection_of({{std::nullopt, start}});
            expand_selection(g, selection, hops);
            const Nodes result = selection.current_level().get_all_nodes();
            EXPECT_EQ(sorted(result), Nodes(expected.begin(), expected.end()))
                << start_size << " nodes, " << hops << " hops";
        }
    }
}

// Expansion merges all groups into one group without a parent, keeping start nodes in first-seen
// order (a, gone, 9000) followed by reached nodes (b). The vacant slot and the out-of-range 9000
// are kept though they cannot be walked.
TEST_F(GraphTest, ExpansionMergesGroupsAndKeepsIndicesItCannotWalk) {
    const NodeIndex a = add(), b = add(), gone = add();
    link(a, b);
    remove(gone);
    CurrentSelection selection = selection_of({{5, {a, gone}}, {6, {a, 9000}}});
    selection.current_level().operations.push_back(CustomOperation{"kept"});
    expand_selection(g, selection, 3);
    EXPECT_EQ(groups_of(selection.current_level()), (Groups{{std::nullopt, {a, gone, 9000, b}}}));
    // Unlike in-place traversal, expansion leaves the level's existing operations in place.
    EXPECT_EQ(selection.current_level().operations.size(), 1u);

    // A fresh selection expands to a single empty parentless group rather than having no groups at
    // all.
    CurrentSelection fresh;
    expand_selection(g, fresh, 1);
    EXPECT_EQ(groups_of(fresh.current_level()), (Groups{{std::nullopt, {}}}));
}

// ---------------------------------------------------------------------------
// Set operations

struct SetCase {
    SetOperation operation;
    Nodes expected;
};

class SetOperationTest : public GraphTest, public ::testing::WithParamInterface<SetCase> {};

// A = {1, 2, 3} over two groups with 2 twice; B = {3, 4, 4}.
TEST_P(SetOperationTest, CombinesTheCurrentLevelsAsSets) {
    // Level 0 holds 1, 2, 2, 3 across two groups; its node_count of 4 counts the repeat. The
    // second level gets the same groups and is the one combined.
    CurrentSelection a = selection_of({{10, {1, 2}}, {11, {2, 3}}});
    a.levels.emplace_back();
    a.current_level().add_selection(10, {1, 2});
    a.current_level().add_selection(11, {2, 3});
    a.current_level().operations.push_back(CustomOperation{"kept"});
    CurrentSelection b = selection_of({{std::nullopt, {3, 4, 4}}});
    // The indices 1 to 4 are not nodes of g; combining works on the selections alone.
    combine_selections(a, b, GetParam().operation);
    // The result replaces all groups with one parentless group of distinct nodes, in ascending
    // order in the expected lists. Level 0, the level count, the level's operations and the single
    // plan step from selection_of are all left as they were.
    EXPECT_EQ(groups_of(a.current_level()), (Groups{{std::nullopt, GetParam().expected}}));
    EXPECT_EQ(a.levels.size(), 2u);
    EXPECT_EQ(a.levels[0].node_count(), 4u);
    EXPECT_EQ(a.current_level().operations.size(), 1u);
    EXPECT_EQ(a.execution_plan.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Operations, SetOperationTest,
                         ::testing::Values(SetCase{SetOperation::Union, {1, 2, 3, 4}},
                                           SetCase{SetOperation::Intersection, {3}},
                                           SetCase{SetOperation::Difference, {1, 2}},
                                           SetCase{SetOperation::SymmetricDifference, {1, 2, 4}}));

// The step refuses a selection whose store does not hold the same nodes in
// the same slots as the receiver's, however its store was reached.
TEST(SetOperationStep, CombinesOnlySelectionsOfStoresWithTheSameSlots) {
    // Puts the nodes in one parentless group of the record's current level.
    auto record_of = [](const std::shared_ptr<DirGraph>& store, Nodes nodes) {
        GraphRecord record;
        record.inner = store;
        record.selection->current_level().add_selection(std::nullopt, std::move(nodes));
        return record;
    };
    // Each call builds a separate store whose three nodes take slots 0 to 2.
    auto three_nodes = [] {
        auto store = std::make_shared<DirGraph>();
        for (int64_t id = 1; id <= 3; ++id) {
            store->add_node(store->intern("P"), Value::int64(id), Value::string("p"));
        }
        return store;
    };
    auto combined = [](const GraphRecord& a, const GraphRecord& b, SetOperation operation) {
        return set_operation_step(a, b, operation).selection->current_level().get_all_nodes();
    };
    // Returns the message only for a Value error; no error, or an error of another kind, gives an
    // empty string, which no expectation matches.
    auto refusal = [](const GraphRecord& a, const GraphRecord& b) {
        try {
            set_operation_step(a, b, SetOperation::Union);
        } catch (const Error& error) {
            return error.kind() == ErrorKind::Value ? std::string(error.what()) : "";
        }
        return std::string();
    };
    const GraphRecord receiver = record_of(three_nodes(), {0, 1});
    // Both records point at the same store, so they can be combined; combining a record with
    // itself is also allowed.
    const GraphRecord sharing = record_of(receiver.inner, {1, 2});
    EXPECT_EQ(combined(receiver, sharing, SetOperation::Union), (Nodes{0, 1, 2}));
    EXPECT_EQ(combined(receiver, receiver, SetOperation::Intersection), (Nodes{0, 1}));

    // store_for_write gives the copy its own store, as the ASSERT_NE checks; a property change
    // keeps every slot, so the combination is still accepted: {1, 2} minus {0, 1} is {2}.
    GraphRecord written = sharing;  // its own copy of the store, no slot changed
    written.store_for_write().set_node_property(2, written.inner->intern("k"), Value::int64(1));
    ASSERT_NE(written.inner, receiver.inner);
    EXPECT_EQ(combined(written, receiver, SetOperation::Difference), (Nodes{2}));

    const std::string message =
        "The selections belong to different graphs, or to different versions of one graph "
        "(nodes were added or removed since one of them was made): make the older selection "
        "again on the current graph";
    // Adding a node changes the slots, so the combination is refused whichever record is the
    // receiver.
    GraphRecord appended = sharing;
    appended.store_for_write().add_node(appended.inner->intern("Q"), Value::int64(9),
                                        Value::null());
    EXPECT_EQ(refusal(receiver, appended), message);
    EXPECT_EQ(refusal(appended, receiver), message);
    GraphRecord removed = sharing;
    removed.store_for_write().remove_node(2);
    EXPECT_EQ(refusal(removed, receiver), message);
    // A separately built store with the same three nodes is refused too, so equal content alone is
    // not enough.
    EXPECT_EQ(refusal(receiver, record_of(three_nodes(), {0})), message);
}

TEST_F(GraphTest, AnEmptiedLevelStaysAnEmptySelection) {
    CurrentSelection a;  // no plan step: only the chain flag tells
    a.current_level().add_selection(std::nullopt, {1, 2});
    const CurrentSelection copy = a;
    // Subtracting a copy of itself empties the group; chain_started is set, so the empty level
    // counts as an empty selection even without a plan step.
    combine_selections(a, copy, SetOperation::Difference);
    EXPECT_EQ(groups_of(a.current_level()), (Groups{{std::nullopt, {}}}));
    EXPECT_TRUE(a.chain_started);

    CurrentSelection with_fresh = copy;
    // A default selection acts as an empty set here, so the union leaves {1, 2} unchanged.
    combine_selections(with_fresh, CurrentSelection(), SetOperation::Union);
    EXPECT_EQ(groups_of(with_fresh.current_level()), (Groups{{std::nullopt, {1, 2}}}));
}

}  // namespace
}  // namespace tw
