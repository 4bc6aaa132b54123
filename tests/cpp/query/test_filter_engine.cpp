// Unit tests of the query chain's engine: condition tests, the filter engine
// with and without indexes, sorting, per-group limits and the orphan filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/dates.h"
#include "datatypes/value_ops.h"
#include "graph/query/chain_filters.h"
#include "graph/query/filter_engine.h"
#include "graph/query/filter_types.h"
#include "graph/query/key_test.h"
#include "graph/query/node_sort.h"
#include "graph/query/stable_merge_sort.h"
#include "graph/store/dir_graph.h"
#include "graph/store/node_removal.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

using Nodes = std::vector<NodeIndex>;
using Props = std::vector<std::pair<std::string, Value>>;

// Makes a date value from a count of days, as used by kJune15 and the date cases.
Value D(int32_t days) {
    return Value::date(days);
}

// Shorthands for a compare condition, with Eq fixing the operator to Equals.
FilterCondition Eq(Value v) {
    return FilterCondition::compare(ConditionOp::Equals, std::move(v));
}
FilterCondition Op(ConditionOp op, Value v) {
    return FilterCondition::compare(op, std::move(v));
}

// Builds a condition map with the single key given, through add_condition as the engine's callers
// do.
ConditionMap Where(std::string key, FilterCondition c) {
    ConditionMap map;
    add_condition(map, std::move(key), std::move(c));
    return map;
}

// ---------------------------------------------------------------------------
// One value against one condition

struct MatchCase {
    // Names the case in failure output and, with spaces replaced, in the generated test name.
    const char* label;
    Value value;
    FilterCondition condition;
    bool expected;
};

// Parameterised over MatchCase, so each case runs as a test of its own.
class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, Matches) {
    const MatchCase& c = GetParam();
    // Checks one value against one condition through FilterCondition::matches, with no store
    // involved.
    EXPECT_EQ(c.condition.matches(c.value), c.expected) << c.label;
}

// Dereferences the optional that days_from_civil returns. The date cases compare this day count
// against texts such as "2020-06-15".
const int32_t kJune15 = *days_from_civil(2020, 6, 15);

// The cases pin down loose equality across Int64, unsigned and Float64, but never between text and
// a number. NaN equals nothing and fails every comparison, and Null sorts below every number. A
// date is compared with a text only when the text reads as a date in either form shown. Between
// includes both bounds and is empty when inverted. Contains, StartsWith and EndsWith apply only
// between texts and compare bytes.
INSTANTIATE_TEST_SUITE_P(
    Conditions, MatchTest,
    ::testing::Values(
        MatchCase{"int equals float", F(1.0), Eq(I(1)), true},
        MatchCase{"unique id equals int", U(7), Eq(I(7)), true},
        MatchCase{"text never equals number", S("1"), Eq(I(1)), false},
        MatchCase{"null equals null", Null(), Eq(Null()), true},
        MatchCase{"nan equals nothing", F(kNaN), Eq(F(kNaN)), false},
        MatchCase{"not equals across kinds", S("a"), Op(ConditionOp::NotEquals, I(1)), true},
        MatchCase{"greater", I(5), Op(ConditionOp::GreaterThan, F(4.5)), true},
        MatchCase{"greater is strict", I(5), Op(ConditionOp::GreaterThan, I(5)), false},
        MatchCase{"at least", I(5), Op(ConditionOp::GreaterThanEquals, I(5)), true},
        MatchCase{"less", S("a"), Op(ConditionOp::LessThan, S("b")), true},
        MatchCase{"at most", I(6), Op(ConditionOp::LessThanEquals, I(5)), false},
        MatchCase{"unordered kinds fail comparisons", S("a"), Op(ConditionOp::LessThan, I(5)),
                  false},
        MatchCase{"nan fails comparisons", F(kNaN), Op(ConditionOp::LessThan, I(5)), false},
        MatchCase{"null below everything", Null(), Op(ConditionOp::LessThan, I(-100)), true},
        MatchCase{"date against date text", D(kJune15),
                  Op(ConditionOp::LessThanEquals, S("2020-06-15")), true},
        MatchCase{"date against other text form", D(kJune15),
                  Op(ConditionOp::GreaterThan, S("14-06-2020")), true},
        MatchCase{"date against unreadable text", D(kJune15),
                  Op(ConditionOp::GreaterThanEquals, S("June")), false},
        MatchCase{"text dates compare as text", S("2020-06-15"),
                  Op(ConditionOp::GreaterThanEquals, S("2020-06-15")), true},
        MatchCase{"in", F(2.0), FilterCondition::in({I(1), I(2)}), true},
        MatchCase{"in misses", I(3), FilterCondition::in({I(1), I(2)}), false},
        MatchCase{"empty in", Null(), FilterCondition::in({}), false},
        MatchCase{"in holds null", Null(), FilterCondition::in({I(1), Null()}), true},
        MatchCase{"between includes low", I(1), FilterCondition::between(I(1), I(5)), true},
        MatchCase{"between includes high", F(5.0), FilterCondition::between(I(1), I(5)), true},
        MatchCase{"between excludes above", I(6), FilterCondition::between(I(1), I(5)), false},
        MatchCase{"inverted between", I(3), FilterCondition::between(I(5), I(1)), false},
        MatchCase{"between date texts", D(kJune15),
                  FilterCondition::between(S("2020-01-01"), S("2020-12-31")), true},
        MatchCase{"is null", Null(), FilterCondition::is_null(), true},
        MatchCase{"is null of a value", I(0), FilterCondition::is_null(), false},
        MatchCase{"is not null", B(false), FilterCondition::is_not_null(), true},
        MatchCase{"contains", S("abcdef"), Op(ConditionOp::Contains, S("cde")), true},
        MatchCase{"contains empty", S(""), Op(ConditionOp::Contains, S("")), true},
        MatchCase{"contains a number never", S("5"), Op(ConditionOp::Contains, I(5)), false},
        MatchCase{"contains on a number never", I(5), Op(ConditionOp::Contains, S("5")), false},
        MatchCase{"starts with", S("abc"), Op(ConditionOp::StartsWith, S("ab")), true},
        MatchCase{"starts with longer", S("ab"), Op(ConditionOp::StartsWith, S("abc")), false},
        MatchCase{"ends with", S("abc"), Op(ConditionOp::EndsWith, S("bc")), true},
        MatchCase{"ends with is bytewise", S("abC"), Op(ConditionOp::EndsWith, S("bc")), false}),
    [](const auto& info) {
        // Builds the test name from the label, with each space turned into an underscore, because
        // gtest only accepts letters, digits and underscores in a name.
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// An absent property, whether a null pointer or Value::absent(), passes only IsNull. Equals Null,
// IsNotNull and even NotEquals 1 all fail on it.
TEST(ConditionsHold, AbsentPassesOnlyIsNull) {
    EXPECT_TRUE(conditions_hold({FilterCondition::is_null()}, nullptr));
    const Value absent = Value::absent();
    EXPECT_TRUE(conditions_hold({FilterCondition::is_null()}, &absent));
    EXPECT_FALSE(conditions_hold({Eq(Null())}, nullptr));
    EXPECT_FALSE(conditions_hold({FilterCondition::is_not_null()}, nullptr));
    EXPECT_FALSE(conditions_hold({Op(ConditionOp::NotEquals, I(1))}, nullptr));
}

TEST(ConditionsHold, EveryConditionOfAKeyMustHold) {
    // Conditions listed under one key are joined with AND. 10 fails the lower bound and 70 fails
    // the upper, so only 30 passes.
    const std::vector<FilterCondition> range{Op(ConditionOp::GreaterThan, I(18)),
                                             Op(ConditionOp::LessThan, I(65))};
    const Value young = I(10), adult = I(30), old = I(70);
    EXPECT_FALSE(conditions_hold(range, &young));
    EXPECT_TRUE(conditions_hold(range, &adult));
    EXPECT_FALSE(conditions_hold(range, &old));
}

// A long In list is hashed; it must answer exactly as the member walk.
TEST(InCondition, HashedListAgreesWithLooseEquality) {
    // The members mix kinds, both zeros, NaN and 9007199254740993, which a double cannot hold.
    // Converting it to double gives 9007199254740992, so the probe F(9007199254740992.0) would hit
    // it under a hash of doubles alone.
    const std::vector<Value> members{I(1),   U(2),    F(3.0), F(-0.0), F(kNaN),
                                     S("a"), B(true), Null(), D(10),   I(9007199254740993),
                                     F(2.5), F(1e300)};
    const FilterCondition in = FilterCondition::in(members);
    const std::vector<Value> probes{I(1),
                                    F(1.0),
                                    U(1),
                                    I(2),
                                    F(2.0),
                                    I(3),
                                    U(3),
                                    I(0),
                                    F(0.0),
                                    U(0),
                                    F(kNaN),
                                    S("a"),
                                    S("b"),
                                    B(true),
                                    B(false),
                                    Null(),
                                    D(10),
                                    D(11),
                                    F(9007199254740992.0),
                                    I(9007199254740992),
                                    F(2.5),
                                    I(2),
                                    F(1e300),
                                    S("1")};
    // Whatever the hashed In answers must equal a plain walk of values_equal over the members,
    // probe by probe.
    for (const Value& v : probes) {
        const bool walked = std::any_of(members.begin(), members.end(),
                                        [&](const Value& m) { return values_equal(v, m); });
        EXPECT_EQ(in.matches(v), walked) << debug_text(v);
    }
}

// The inline numeric and text tests must answer as the conditions do.
TEST(KeyTest, AgreesWithTheConditionsOnEveryKindOfValue) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const double kInf = std::numeric_limits<double>::infinity();
    // Bounds sit at the ends of Int64, around 2^53, and at a mix of int and unsigned or float,
    // next to lists that are text, NaN or a date text. Those last lists give the inline test cases
    // it should hand over to the general path.
    const std::vector<std::vector<FilterCondition>> lists{
        {Op(ConditionOp::GreaterThanEquals, I(10)), Op(ConditionOp::LessThan, I(20))},
        {Op(ConditionOp::GreaterThan, F(1.5)), Op(ConditionOp::LessThanEquals, F(2.0))},
        {FilterCondition::between(I(-3), U(4))},
        {FilterCondition::between(F(0.0), F(kInf))},
        {Eq(I(9007199254740993))},
        {Eq(F(2.0))},
        {Eq(U(5))},
        {Op(ConditionOp::GreaterThan, I(kMax))},
        {Op(ConditionOp::LessThan, I(kMin))},
        {Op(ConditionOp::GreaterThan, I(9007199254740992)), Op(ConditionOp::LessThan, F(1e300))},
        {Eq(S("abc"))},
        {Eq(F(kNaN))},
        {Op(ConditionOp::LessThan, S("2020-01-01"))},
    };
    // The values cover every kind the store holds, including NaN, infinity, -0.0, both ends of
    // Int64, 2^53 and 2^53+1, a date, Null and absent.
    const std::vector<Value> values{I(10),
                                    I(19),
                                    I(20),
                                    F(19.5),
                                    F(1.5),
                                    F(2.0),
                                    I(2),
                                    U(2),
                                    U(5),
                                    I(5),
                                    F(5.0),
                                    I(-3),
                                    F(-0.0),
                                    F(kInf),
                                    F(kNaN),
                                    I(kMax),
                                    I(kMin),
                                    I(9007199254740993),
                                    I(9007199254740992),
                                    F(9007199254740992.0),
                                    S("abc"),
                                    S("ab"),
                                    Null(),
                                    B(true),
                                    D(3),
                                    Value::absent()};
    for (size_t l = 0; l < lists.size(); ++l) {
        // Builds the inline test from one condition list. Its answer must equal conditions_hold on
        // every value, including absent.
        const KeyTest test(lists[l]);
        for (const Value& v : values) {
            EXPECT_EQ(test.passes(v), conditions_hold(lists[l], &v))
                << "list " << l << " value " << (v.is_absent() ? "absent" : debug_text(v));
        }
    }
}

TEST(ConditionText, ShowsVariantAndPayload) {
    // The text is the variant name with its operands in parentheses. In lists its members in
    // brackets, and IsNull has no operand.
    EXPECT_EQ(Eq(S("Active")).debug_text(), "Equals(String(\"Active\"))");
    EXPECT_EQ(FilterCondition::between(I(1), I(5)).debug_text(), "Between(Int64(1), Int64(5))");
    EXPECT_EQ(FilterCondition::in({I(1), Null()}).debug_text(), "In([Int64(1), Null])");
    EXPECT_EQ(FilterCondition::in({}).debug_text(), "In([])");
    EXPECT_EQ(FilterCondition::is_null().debug_text(), "IsNull");
    EXPECT_EQ(Op(ConditionOp::GreaterThanEquals, F(2.5)).debug_text(),
              "GreaterThanEquals(Float64(2.5))");
}

// add_condition appends to an existing key instead of adding a second entry. Keys stay in the
// order they first appeared, so "a" stays first with two conditions.
TEST(AddCondition, JoinsConditionsOnTheSameKey) {
    ConditionMap map;
    add_condition(map, "a", Eq(I(1)));
    add_condition(map, "b", Eq(I(2)));
    add_condition(map, "a", FilterCondition::is_not_null());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, "a");
    EXPECT_EQ(map[0].second.size(), 2u);
    EXPECT_EQ(map[1].first, "b");
}

// ---------------------------------------------------------------------------
// The merge sort itself

TEST(StableMergeSort, NeverLosesOrDuplicatesUnderAnInconsistentComparator) {
    // A fixed seed makes each run draw the same shuffles and comparator answers.
    std::mt19937 random(7);
    // The sizes include empty, one and two elements and several lengths around 24, alongside
    // larger ones.
    for (size_t n : {0u, 1u, 2u, 23u, 24u, 25u, 100u, 1000u}) {
        std::vector<uint32_t> items(n);
        std::iota(items.begin(), items.end(), 0u);
        std::shuffle(items.begin(), items.end(), random);
        // Answers at random: neither consistent nor transitive.
        stable_merge_sort(std::span<uint32_t>(items),
                          [&](uint32_t, uint32_t) { return random() % 3 == 0; });
        // After std::sort the items must be exactly 0 to n-1 again: none lost, none duplicated,
        // none invented.
        std::sort(items.begin(), items.end());
        std::vector<uint32_t> expected(n);
        std::iota(expected.begin(), expected.end(), 0u);
        EXPECT_EQ(items, expected) << n;
    }
}

TEST(StableMergeSort, SortsAndKeepsEqualKeysInInputOrder) {
    std::mt19937 random(11);
    std::vector<std::pair<int, int>> items(500);
    // Keys run from 0 to 19 and the second field is the input position, so positions rise along
    // the input.
    for (int i = 0; i < 500; ++i) items[i] = {static_cast<int>(random() % 20), i};
    stable_merge_sort(std::span<std::pair<int, int>>(items),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorted pairs mean keys ascend and, within one key, positions ascend. That holds only if
    // equal keys kept their input order.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));  // by key, then input position
}

// ---------------------------------------------------------------------------
// Store fixture

class EngineTest : public ::testing::Test {
  protected:
    // The store each engine test builds from scratch.
    DirGraph g;

    NameId name(std::string_view text) { return g.intern(text); }

    // The id is the slot count before the add, so ids run 0, 1, 2 on a fresh store. The title
    // defaults to "t", and each property is set under its interned name.
    NodeIndex add(std::string_view type, const Props& props = {}, Value title = S("t")) {
        const NodeIndex n =
            g.add_node(name(type), I(static_cast<int64_t>(g.node_slot_count())), std::move(title));
        for (const auto& [key, value] : props) g.set_node_property(n, name(key), value);
        return n;
    }
    // Removes the node from the store, then erases it from its type's list by hand, so the type
    // list holds only live nodes.
    void remove(NodeIndex n) {
        const NameId type = g.node_type(n);
        ASSERT_TRUE(g.remove_node(n));
        std::erase(g.mutable_nodes_of_type(type), n);
    }

    // The nodes a filter on a fresh selection selects.
    Nodes select(const ConditionMap& conditions) {
        // A fresh selection means the filter runs over the whole graph, with no sort and no limit.
        CurrentSelection selection;
        filter_selection(g, selection, conditions, std::nullopt, std::nullopt);
        return selection.current_level().get_all_nodes();
    }
    // The live nodes among `nodes` whose "v" meets the conditions of the
    // map's one key, tested on their own, in order.
    Nodes tested_one_by_one(const Nodes& nodes, const ConditionMap& conditions) {
        // Reads the conditions of the map's first key, so the map must not be empty. The node is
        // read through the property name "v" only.
        const auto& list = conditions.front().second;
        Nodes kept;
        for (NodeIndex n : nodes) {
            // Vacant or out-of-range indices are skipped, as the engine's scan skips them, so the
            // two results can be compared entry for entry.
            if (g.is_live(n) && conditions_hold(list, g.node_property(n, "v"))) kept.push_back(n);
        }
        return kept;
    }
    // A selection whose current level holds the given groups.
    static CurrentSelection with_groups(
        const std::vector<std::pair<std::optional<NodeIndex>, Nodes>>& groups) {
        // Adds each group with its parent in order, so group order and parents are exactly those
        // given.
        CurrentSelection selection;
        for (const auto& [parent, nodes] : groups) {
            selection.current_level().add_selection(parent, nodes);
        }
        selection.add_plan_step(PlanStep("TRAVERSE", std::nullopt, 0));
        return selection;
    }
};

TEST_F(EngineTest, ScanKeepsMatchingLiveNodesInInputOrder) {
    const NodeIndex a = add("P", {{"status", S("Active")}});
    const NodeIndex b = add("P", {{"status", S("Closed")}});
    const NodeIndex c = add("Q", {{"status", S("Active")}});
    add("Q");
    EXPECT_EQ(select(Where("status", Eq(S("Active")))), (Nodes{a, c}));
    // The list filter keeps the input's order and its repeats (c twice). It drops the non-matching
    // b and the out-of-range index 999.
    EXPECT_EQ(filter_nodes_by_conditions(g, {c, b, 999, a, c}, Where("status", Eq(S("Active")))),
              (Nodes{c, a, c}));
}

TEST_F(EngineTest, ALevelOfOneTypeKeepsTheScanResultInItsOwnOrder) {
    Nodes typed;
    // Values cycle 0, 1, 2, so every third P node matches v == 0. The Q node also matches but is
    // in another table.
    for (int i = 0; i < 40; ++i) typed.push_back(add("P", {{"v", I(i % 3)}}));
    add("Q", {{"v", I(0)}});
    remove(typed[5]);
    remove(typed[6]);
    // Removing the two nodes frees two slots and rows. The new node refills one of them, so the
    // type list order and the table row order differ, as the ASSERT_NE requires.
    add("P", {{"v", I(0)}});  // refills the last freed slot and row, listed last by type
    const ConditionMap where = Where("v", Eq(I(0)));
    auto scanned = [&](const Nodes& nodes) {
        Nodes kept;
        for (NodeIndex n : nodes) {
            const auto v = g.node_property(n, "v");
            if (g.is_live(n) && v && v->as_int64() == 0) kept.push_back(n);
        }
        return kept;
    };
    const Nodes listed = g.nodes_of_type(name("P"));
    Nodes in_rows;
    // row_node maps each table row to its node, with kNoIndex on a free row. Collecting the others
    // gives the live nodes in row order.
    for (NodeIndex n : g.node_table(g.node_table_index(typed[0])).row_node) {
        if (n != kNoIndex) in_rows.push_back(n);
    }
    ASSERT_NE(listed, in_rows);
    const Nodes reversed(listed.rbegin(), listed.rend());
    const Nodes fewer(in_rows.begin() + 1, in_rows.end());
    // Type list order, row order, reversed order and a list one node short must each give the
    // plain scan's result in that list's own order.
    for (const Nodes& nodes : {listed, in_rows, reversed, fewer}) {
        EXPECT_EQ(filter_nodes_by_conditions(g, nodes, where), scanned(nodes));
    }
}

// The row-by-row scan of a table against testing each node on its own, on a
// column of every kind with free and refilled rows, in two tables whose rows
// leave node order.
TEST_F(EngineTest, RowScanAgreesWithTestingEachNodeOnAMixedColumn) {
    // The cells include numbers of three kinds, Null, a numeric text, NaN, a boolean and a date.
    // Every twelfth node has no "v" at all.
    const std::vector<Value> cells{I(60),   F(51.5), Null(), S("70"), F(kNaN), I(50),
                                   B(true), U(55),   I(-4),  F(50.0), D(80)};
    Nodes typed;
    for (int i = 0; i < 70; ++i) {
        // Nodes alternate between Q and P by parity, so each type's table gets every kind of cell.
        typed.push_back(i % 12 == 11 ? add(i % 2 ? "P" : "Q")
                                     : add(i % 2 ? "P" : "Q", {{"v", cells[i % 12]}}));
    }
    // Four removals free slots in both tables. The two adds then refill rows out of node order.
    for (int i : {3, 8, 9, 40}) remove(typed[i]);
    add("P", {{"v", I(99)}});  // refills freed slots and rows out of node order
    add("Q", {{"v", F(75.0)}});
    const std::vector<ConditionMap> conditions{
        Where("v", Op(ConditionOp::GreaterThan, I(50))),
        Where("v", Op(ConditionOp::GreaterThanEquals, F(50.0))),
        Where("v", FilterCondition::between(I(-4), I(55))),
        Where("v", Eq(I(60))),
        Where("v", FilterCondition::is_null()),
    };
    for (size_t c = 0; c < conditions.size(); ++c) {
        auto one_by_one = [&](const Nodes& nodes) {
            return tested_one_by_one(nodes, conditions[c]);
        };
        Nodes live;
        // Live nodes in index order are what a whole-graph filter must return.
        for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
            if (g.is_live(n)) live.push_back(n);
        }
        EXPECT_EQ(select(conditions[c]), one_by_one(live)) << "conditions " << c;
        // Each type's table is filtered in its own row order, which after the refills is no longer
        // node order.
        for (const char* type : {"P", "Q"}) {
            Nodes in_rows;
            for (NodeIndex n :
                 g.node_table(g.node_table_index(g.nodes_of_type(name(type))[0])).row_node) {
                if (n != kNoIndex) in_rows.push_back(n);
            }
            EXPECT_EQ(filter_nodes_by_conditions(g, in_rows, conditions[c]), one_by_one(in_rows))
                << "conditions " << c << " type " << type;
        }
    }
}

// The scan of a long Int64 column by an integer range, a block of rows at a
// time, against testing each node: ranges reaching the ends of Int64 and
// empty ones, blocks holding a cell of another kind or none, free and
// refilled rows, and lists that leave row order part-way or repeat a node.
TEST_F(EngineTest, IntegerRangeScanAgreesWithTestingEachNode) {
    Nodes typed;
    // Values run from -100 to 100. For i = 1, 7919 mod 201 is 80, so v is -20. Single rows hold a
    // Float64, a text, no value, and the two ends of Int64.
    for (int64_t i = 0; i < 9000; ++i) {
        Props props{{"v", I((i * 7919) % 201 - 100)}};
        if (i == 700) props = {{"v", F(12.0)}};
        if (i == 1500) props = {{"v", S("7")}};
        if (i == 5000) props = {};
        if (i == 6000) props = {{"v", I(INT64_MIN)}};
        if (i == 6001) props = {{"v", I(INT64_MAX)}};
        typed.push_back(add("P", props));
    }
    add("Q", {{"v", I(60)}});
    // Besides ordinary bounds, these hold ranges reaching either end of Int64, ones that can match
    // nothing (above MAX, below MIN, between 5 and -5) and an exact value.
    const std::vector<ConditionMap> conditions{
        Where("v", Op(ConditionOp::GreaterThan, I(50))),
        Where("v", Op(ConditionOp::GreaterThanEquals, I(INT64_MIN))),
        Where("v", Op(ConditionOp::LessThanEquals, I(INT64_MAX))),
        Where("v", Op(ConditionOp::GreaterThan, I(INT64_MAX))),
        Where("v", Op(ConditionOp::LessThan, I(INT64_MIN))),
        Where("v", FilterCondition::between(I(-3), I(3))),
        Where("v", FilterCondition::between(I(5), I(-5))),
        Where("v", Eq(I(0))),
    };
    // The second round removes four nodes and adds one that reuses a freed row. The same checks
    // then run on rows that are free or refilled.
    for (const bool refilled : {false, true}) {
        if (refilled) {
            for (int i : {3, 600, 4200, 8999}) remove(typed[i]);
            add("P", {{"v", I(77)}});
        }
        Nodes in_rows;
        for (NodeIndex n : g.node_table(g.node_table_index(typed[0])).row_node) {
            if (n != kNoIndex) in_rows.push_back(n);
        }
        Nodes leaving_order = in_rows;
        // Swapping two neighbours leaves row order once, part-way through the list.
        std::swap(leaving_order[6000], leaving_order[6001]);
        Nodes repeated = in_rows;
        // Appending a node already listed means the filter must return it a second time, where its
        // value matches.
        repeated.push_back(in_rows[10]);
        Nodes live;
        for (NodeIndex n = 0; n < g.node_slot_count(); ++n) {
            if (g.is_live(n)) live.push_back(n);
        }
        for (size_t c = 0; c < conditions.size(); ++c) {
            auto one_by_one = [&](const Nodes& nodes) {
                return tested_one_by_one(nodes, conditions[c]);
            };
            const std::string what =
                "conditions " + std::to_string(c) + (refilled ? " refilled" : "");
            // The whole-graph filter and the three list shapes must each agree with testing every
            // node on its own.
            EXPECT_EQ(select(conditions[c]), one_by_one(live)) << what;
            for (const Nodes& nodes : {in_rows, leaving_order, repeated}) {
                EXPECT_EQ(filter_nodes_by_conditions(g, nodes, conditions[c]), one_by_one(nodes))
                    << what;
            }
        }
    }
}

TEST_F(EngineTest, AbsentPropertyPassesOnlyIsNullAndStoredNullPassesEqualsNull) {
    // A stored Null and a missing key are told apart: IsNull passes both, Equals Null only the
    // stored one, and IsNotNull only the value 1.
    const NodeIndex stored_null = add("P", {{"x", Null()}});
    const NodeIndex valued = add("P", {{"x", I(1)}});
    const NodeIndex without = add("P", {{"y", I(1)}});
    EXPECT_EQ(select(Where("x", FilterCondition::is_null())), (Nodes{stored_null, without}));
    EXPECT_EQ(select(Where("x", Eq(Null()))), (Nodes{stored_null}));
    EXPECT_EQ(select(Where("x", FilterCondition::is_not_null())), (Nodes{valued}));
    // NotEquals 5 passes the stored Null and the 1, but not the node lacking "x", since an absent
    // value passes only IsNull.
    EXPECT_EQ(select(Where("x", Op(ConditionOp::NotEquals, I(5)))), (Nodes{stored_null, valued}));
    // No node has "nobody", so IsNull passes all three.
    EXPECT_EQ(select(Where("nobody", FilterCondition::is_null())),
              (Nodes{stored_null, valued, without}));
}

TEST_F(EngineTest, FixedKeysReadTheNodeNotAPropertyOfTheSameName) {
    // The node stores properties named "title" and "type", but the keys title, type and id read
    // the node's own title, type and id.
    const NodeIndex a = add("Person", {{"title", S("prop")}, {"type", S("prop")}}, S("Ann"));
    const NodeIndex b = add("Robot", {}, S("prop"));
    EXPECT_EQ(select(Where("title", Eq(S("Ann")))), (Nodes{a}));
    EXPECT_EQ(select(Where("title", Eq(S("prop")))), (Nodes{b}));
    // The type key reads "Person", not the property "prop", so nothing matches.
    EXPECT_EQ(select(Where("type", Eq(S("prop")))), (Nodes{}));
    EXPECT_EQ(select(Where("type", Op(ConditionOp::StartsWith, S("Rob")))), (Nodes{b}));
    // The id is the slot count at creation, here equal to a's index, and a Float64 operand matches
    // the Int64 id.
    EXPECT_EQ(select(Where("id", Eq(F(static_cast<double>(a))))), (Nodes{a}));
    // An index on a property named title must not answer the title key.
    g.create_index(name("Person"), name("title"));
    // The index covers the property named title, and the title key still reads the node's title.
    EXPECT_EQ(select(Where("title", Eq(S("Ann")))), (Nodes{a}));
}

TEST_F(EngineTest, TypeAndPropertyConditionsCombine) {
    const NodeIndex p30 = add("Person", {{"age", I(30)}});
    add("Person", {{"age", I(31)}});
    add("Robot", {{"age", I(30)}});
    // The type key and a property key in one map must both hold. F(30.0) matches the stored I(30),
    // with or without an index on age.
    ConditionMap map = Where("type", Eq(S("Person")));
    add_condition(map, "age", Eq(F(30.0)));
    EXPECT_EQ(select(map), (Nodes{p30}));
    g.create_index(name("Person"), name("age"));
    EXPECT_EQ(select(map), (Nodes{p30}));
}

TEST_F(EngineTest, VacantAndOutOfRangeIndicesAreDroppedByTheScanOnly) {
    const NodeIndex a = add("P");
    const NodeIndex b = add("P");
    remove(b);
    const Nodes input{a, b, 12345};
    // An empty map still drops the removed b and the out-of-range 12345.
    EXPECT_EQ(filter_nodes_by_conditions(g, input, {}), (Nodes{a}));
    const ConditionMap none;
    // A null pointer for the conditions passes the list through untouched, bad indices included. A
    // pointer to an empty map scans and keeps only a.
    EXPECT_EQ(process_node_list(g, input, static_cast<const ConditionMap*>(nullptr), nullptr,
                                std::nullopt),
              input);
    EXPECT_EQ(process_node_list(g, input, &none, nullptr, std::nullopt), (Nodes{a}));
    // A limit of 0 gives an empty list even without conditions.
    EXPECT_EQ(process_node_list(g, input, static_cast<const ConditionMap*>(nullptr), nullptr, 0),
              Nodes{});
}

// ---------------------------------------------------------------------------
// Index use gives exactly the scan's result, in the input's order

class IndexEquivalenceTest : public EngineTest {
  protected:
    // Mixed numeric kinds, texts, Null and absent values over two types.
    const std::vector<Value> values_{I(1),
                                     F(1.0),
                                     U(1),
                                     F(1.5),
                                     S("1"),
                                     Null(),
                                     I(2),
                                     F(-0.0),
                                     I(0),
                                     U(0),
                                     I(9007199254740993),
                                     F(9007199254740992.0),
                                     F(kNaN),
                                     B(true),
                                     D(3),
                                     S("x")};

    // 400 nodes: every fifth is Q and the rest P. Every seventeenth has no "v", and the others
    // cycle through the 16 values. "w" cycles 0, 1, 2.
    void SetUp() override {
        for (int i = 0; i < 400; ++i) {
            Props props;
            if (i % 17 != 0) props.emplace_back("v", values_[i % values_.size()]);
            props.emplace_back("w", I(i % 3));
            add(i % 5 == 0 ? "Q" : "P", props);
        }
    }

    // The result of every probe on `input` (nullopt: the whole graph).
    std::vector<Nodes> results(const DirGraph& graph, const std::optional<Nodes>& input,
                               const std::vector<ConditionMap>& probes) {
        std::vector<Nodes> out;
        for (const auto& probe : probes) {
            // A given input is filtered as a list. nullopt filters a fresh selection, which covers
            // the whole graph.
            if (input) {
                out.push_back(filter_nodes_by_conditions(graph, *input, probe));
            } else {
                CurrentSelection selection;
                filter_selection(graph, selection, probe, std::nullopt, std::nullopt);
                out.push_back(selection.current_level().get_all_nodes());
            }
        }
        return out;
    }

    // The 16 values plus 5 more give 21 operands. Each operand gives three maps (v alone, v with w
    // == 1, v with w > 0), so 63 probes in all.
    std::vector<ConditionMap> probes() const {
        std::vector<ConditionMap> maps;
        std::vector<Value> operands = values_;
        for (Value extra : {F(2.0), U(2), I(-1), F(1e300), I(9007199254740992)}) {
            operands.push_back(extra);
        }
        for (const Value& x : operands) {
            maps.push_back(Where("v", Eq(x)));
            ConditionMap both = Where("v", Eq(x));
            add_condition(both, "w", Eq(I(1)));
            maps.push_back(both);
            ConditionMap with_range = Where("v", Eq(x));
            add_condition(with_range, "w", Op(ConditionOp::GreaterThan, I(0)));
            maps.push_back(with_range);
        }
        return maps;
    }
};

TEST_F(IndexEquivalenceTest, PropertyAndCompositeIndexesAgreeWithTheScan) {
    // Every slot index in ascending order, then the same reversed, then the P type list only.
    Nodes all(g.node_slot_count());
    std::iota(all.begin(), all.end(), 0u);
    Nodes reversed(all.rbegin(), all.rend());
    Nodes p_only = g.nodes_of_type(name("P"));
    const std::vector<std::optional<Nodes>> inputs{std::nullopt, all, reversed, p_only};
    const auto maps = probes();

    // The reference results are taken before any index exists, so they come from scanning alone.
    std::vector<std::vector<Nodes>> scanned;
    for (const auto& input : inputs) scanned.push_back(results(g, input, maps));

    // Property index on P only (Q is scanned), then on both types, then a
    // composite index on P as well.
    DirGraph indexed = g;
    // Each stage must reproduce every reference result, input by input and probe by probe, order
    // included.
    auto check = [&](const char* stage) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const auto got = results(indexed, inputs[i], maps);
            for (size_t m = 0; m < maps.size(); ++m) {
                EXPECT_EQ(got[m], scanned[i][m]) << stage << " input " << i << " probe " << m;
            }
        }
    };
    // First only P is indexed, so the filter mixes an index on P with a scan of Q. Then both
    // types, then a composite on (w, v) as well.
    indexed.create_index(name("P"), name("v"));
    check("P indexed");
    indexed.create_index(name("Q"), name("v"));
    check("both indexed");
    indexed.create_composite_index(name("P"), {name("w"), name("v")});
    check("composite");
}

TEST_F(IndexEquivalenceTest, AnIndexAnswersWhenPresent) {
    // A value written behind the index's back is invisible to an index
    // lookup: this shows the lookup, not the scan, answered.
    g.create_index(name("P"), name("v"));
    g.create_index(name("Q"), name("v"));
    // Node 1 is P, since 1 is not a multiple of 5.
    const NodeIndex changed = 1;  // a P node
    g.set_node_property(changed, name("v"), S("hidden"));
    EXPECT_EQ(select(Where("v", Eq(S("hidden")))), Nodes{});
    // With P's index dropped the scan reads the stored value and finds the node.
    g.drop_index(name("P"), name("v"));
    EXPECT_EQ(select(Where("v", Eq(S("hidden")))), Nodes{changed});
}

// ---------------------------------------------------------------------------
// filter_selection

TEST_F(EngineTest, WholeGraphTypeShortcutFollowsTheTypeIndexAndRecordsOnlyFilter) {
    const NodeIndex a = add("P", {{"age", I(3)}});
    const NodeIndex b = add("P", {{"age", I(1)}});
    const NodeIndex c = add("P", {{"age", I(2)}});
    // Swapping the first and last entries puts P's type list in the order c, b, a.
    std::swap(g.mutable_nodes_of_type(name("P"))[0], g.mutable_nodes_of_type(name("P"))[2]);

    CurrentSelection plain;
    // A type-only filter on the whole graph returns the type list in its current order, not index
    // order.
    filter_selection(g, plain, Where("type", Eq(S("P"))), std::nullopt, std::nullopt);
    EXPECT_EQ(plain.current_level().get_all_nodes(), (Nodes{c, b, a}));

    CurrentSelection sorted;
    // Sorted by age ascending and cut to 2, that gives b (1) then c (2). Only the filter is
    // recorded as an operation.
    filter_selection(g, sorted, Where("type", Eq(S("P"))), SortSpec{{"age", true}}, 2);
    EXPECT_EQ(sorted.current_level().get_all_nodes(), (Nodes{b, c}));
    ASSERT_EQ(sorted.current_level().operations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FilterOperation>(sorted.current_level().operations[0]));

    CurrentSelection unknown;
    // An unknown type gives an empty level and records no operation.
    filter_selection(g, unknown, Where("type", Eq(S("Nope"))), std::nullopt, std::nullopt);
    EXPECT_TRUE(unknown.current_level().empty());
    EXPECT_TRUE(unknown.current_level().operations.empty());
}

// A property condition takes the general path. It records a filter, then a sort, and descending
// age gives a (3), c (2), b (1).
TEST_F(EngineTest, GeneralPathRecordsFilterThenSortAndSortsEachGroup) {
    const NodeIndex a = add("P", {{"age", I(3)}});
    const NodeIndex b = add("P", {{"age", I(1)}});
    const NodeIndex c = add("P", {{"age", I(2)}});
    CurrentSelection selection;
    filter_selection(g, selection, Where("age", Op(ConditionOp::GreaterThan, I(0))),
                     SortSpec{{"age", false}}, std::nullopt);
    EXPECT_EQ(selection.current_level().get_all_nodes(), (Nodes{a, c, b}));
    const auto& ops = selection.current_level().operations;
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FilterOperation>(ops[0]));
    EXPECT_EQ(std::get<SortOperation>(ops[1]).spec[0].field, "age");
}

TEST_F(EngineTest, GroupsKeepTheirParentsAndEmptiedGroupsGo) {
    const NodeIndex a = add("P", {{"k", I(1)}});
    const NodeIndex b = add("P", {{"k", I(2)}});
    const NodeIndex c = add("P", {{"k", I(1)}});
    // Three groups with parents a, b and none. The last two groups overlap with the first, to show
    // each group is filtered on its own.
    CurrentSelection selection = with_groups({{a, {b, c, a}}, {b, {b}}, {std::nullopt, {c}}});
    // k == 1 keeps c and a of the first group, and the limit of 1 cuts that to c. The second
    // group's b has k == 2 and empties, so it goes. The third keeps c.
    filter_selection(g, selection, Where("k", Eq(I(1))), std::nullopt, 1);
    const auto& groups = selection.current_level().groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].parent, std::optional<NodeIndex>(a));
    EXPECT_EQ(groups[0].nodes, (Nodes{c}));
    EXPECT_EQ(groups[1].parent, std::nullopt);
    EXPECT_EQ(groups[1].nodes, (Nodes{c}));
}

TEST_F(EngineTest, EmptyConditionMapSelectsEveryLiveNode) {
    const NodeIndex a = add("P");
    const NodeIndex b = add("Q");
    const NodeIndex c = add("P");
    remove(b);
    // An empty map on the whole graph gives every live node in index order, without the removed b.
    EXPECT_EQ(select({}), (Nodes{a, c}));
}

// A level emptied by a step that records no plan step stays empty.
struct EmptyingStep {
    // Names the case, and the function that empties the selection's level.
    const char* label;
    void (*run)(const DirGraph&, CurrentSelection&);
};

class EmptiedLevelTest : public EngineTest, public ::testing::WithParamInterface<EmptyingStep> {};

TEST_P(EmptiedLevelTest, LaterStepsSeeAnEmptySelection) {
    const NodeIndex a = add("P", {{"k", I(1)}});
    const NodeIndex b = add("P", {{"k", I(1)}});
    g.add_edge(a, b, name("R"));
    CurrentSelection selection;
    // Each case leaves the level empty without recording a plan step.
    GetParam().run(g, selection);
    ASSERT_TRUE(selection.current_level().empty()) << GetParam().label;

    // Every later step runs on its own copy of the emptied selection. None of them may refill the
    // level from the whole graph.
    CurrentSelection filtered = selection;
    filter_selection(g, filtered, Where("k", Eq(I(1))), std::nullopt, std::nullopt);
    EXPECT_TRUE(filtered.current_level().empty());
    CurrentSelection sorted = selection;
    sort_selection(g, sorted, SortSpec{{"k", true}});
    EXPECT_TRUE(sorted.current_level().empty());
    CurrentSelection limited = selection;
    limit_selection_groups(g, limited, 5);
    EXPECT_TRUE(limited.current_level().empty());
    CurrentSelection orphans = selection;
    filter_orphans_in_selection(g, orphans, false, std::nullopt, std::nullopt);
    EXPECT_TRUE(orphans.current_level().empty());

    // Clearing the selection brings the whole graph back.
    selection.clear();
    // Only after clear does the filter cover the whole graph again, finding both nodes with k ==
    // 1.
    filter_selection(g, selection, Where("k", Eq(I(1))), std::nullopt, std::nullopt);
    EXPECT_EQ(selection.current_level().get_all_nodes(), (Nodes{a, b}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EmptiedLevelTest,
    ::testing::Values(
        EmptyingStep{"max_nodes(0)", [](const DirGraph& g,
                                        CurrentSelection& s) { limit_selection_groups(g, s, 0); }},
        EmptyingStep{"filter_orphans without orphans",
                     [](const DirGraph& g, CurrentSelection& s) {
                         filter_orphans_in_selection(g, s, true, std::nullopt, std::nullopt);
                     }},
        EmptyingStep{"filter without plan step", [](const DirGraph& g, CurrentSelection& s) {
                         filter_selection(g, s, Where("k", Eq(I(2))), std::nullopt, std::nullopt);
                     }}));

// ---------------------------------------------------------------------------
// Sorting and limits

class SortTest : public EngineTest {
  protected:
    // Takes the list by value and returns the sorted copy, so a test can sort the same input
    // several times.
    Nodes sorted(Nodes nodes, const SortSpec& spec) {
        sort_node_list(g, nodes, spec);
        return nodes;
    }
};

TEST_F(SortTest, OrdersByOneFieldBothWays) {
    const NodeIndex a = add("P", {{"age", I(30)}});
    const NodeIndex b = add("P", {{"age", I(20)}});
    const NodeIndex c = add("P", {{"age", F(40.5)}});
    // The float 40.5 is compared numerically with the Int64 ages, giving 20, 30, 40.5 ascending.
    EXPECT_EQ(sorted({a, b, c}, {{"age", true}}), (Nodes{b, a, c}));
    EXPECT_EQ(sorted({a, b, c}, {{"age", false}}), (Nodes{c, a, b}));
}

TEST_F(SortTest, LaterFieldsDecideTiesAndEqualKeysKeepTheirOrder) {
    const NodeIndex a = add("P", {{"dept", S("x")}, {"age", I(30)}});
    const NodeIndex b = add("P", {{"dept", S("y")}, {"age", I(50)}});
    const NodeIndex c = add("P", {{"dept", S("x")}, {"age", I(40)}});
    const NodeIndex d = add("P", {{"dept", S("x")}, {"age", I(40)}});
    // Dept ascending, then age descending: c and d (x, 40), a (x, 30), b (y). c and d tie on both
    // keys and keep their input order.
    EXPECT_EQ(sorted({a, b, c, d}, {{"dept", true}, {"age", false}}), (Nodes{c, d, a, b}));
    // With d listed before c, the same tie comes out d, c.
    EXPECT_EQ(sorted({d, b, c, a}, {{"dept", true}, {"age", false}}), (Nodes{d, c, a, b}));
    // All x on the only key, so the two stay as given.
    EXPECT_EQ(sorted({d, c}, {{"dept", true}}), (Nodes{d, c}));
}

TEST_F(SortTest, NullFirstAscendingAndUnknownFieldKeepsOrder) {
    const NodeIndex a = add("P", {{"x", I(1)}});
    const NodeIndex b = add("P", {{"x", Null()}});
    const NodeIndex c = add("P", {{"x", I(0)}});
    // Null sorts before 0 ascending and last descending.
    EXPECT_EQ(sorted({a, b, c}, {{"x", true}}), (Nodes{b, c, a}));
    EXPECT_EQ(sorted({a, b, c}, {{"x", false}}), (Nodes{a, c, b}));
    // A field no node has leaves the list as it was.
    EXPECT_EQ(sorted({c, a, b}, {{"nobody", true}}), (Nodes{c, a, b}));
}

TEST_F(SortTest, NodesLackingAKeySortAsNull) {
    const NodeIndex five = add("P", {{"x", I(5)}});
    const NodeIndex none = add("P");
    const NodeIndex one = add("P", {{"x", I(1)}});
    const NodeIndex three = add("P", {{"x", S("3")}});  // a text: after every number
    // The node without "x" sorts as Null: first ascending.
    EXPECT_EQ(sorted({five, none, one}, {{"x", true}}), (Nodes{none, one, five}));
    // Descending, both the keyless node and the out-of-range 4242 sort as Null and go last, in
    // their input order.
    EXPECT_EQ(sorted({none, 4242, five, one}, {{"x", false}}), (Nodes{five, one, none, 4242}));
    // The text "3" sorts after every number.
    EXPECT_EQ(sorted({five, none, one, three}, {{"x", true}, {"y", true}}),
              (Nodes{none, one, five, three}));
    // Keyed nodes stay in order around one that lacks the first key.
    const NodeIndex two = add("P", {{"x", I(2)}, {"y", I(0)}});
    const NodeIndex late = add("P", {{"y", I(0)}});
    const NodeIndex early = add("P", {{"x", I(1)}, {"y", I(9)}});
    // late lacks x, so ascending puts it first whatever its y. early (x 1) goes before two (x 2).
    EXPECT_EQ(sorted({two, late, early}, {{"x", true}, {"y", true}}), (Nodes{late, early, two}));
    // Descending x gives two, early, then late, which sorts as Null.
    EXPECT_EQ(sorted({two, late, early}, {{"x", false}, {"y", true}}), (Nodes{two, early, late}));
}

// One key of one plain kind besides nulls and missing keys takes the
// plain-key sort after the nulls are set aside: the same order as the
// general comparison, nulls first ascending and last descending.
TEST_F(SortTest, PlainKeysWithNullsSortAsTheGeneralComparison) {
    // Five kinds, four values each, with repeats so equal keys occur. The float row includes a
    // NaN.
    const std::vector<std::vector<Value>> kinds{{I(3), U(1), I(-2), I(3)},
                                                {F(2.5), F(kNaN), F(-1.0), F(2.5)},
                                                {S("b"), S("a"), S(""), S("b")},
                                                {D(3), D(-1), D(0), D(3)},
                                                {B(true), B(false), B(true), B(false)}};
    // A default Value, returned as the key of nodes lacking k in the expected order.
    static const Value null;
    for (const std::vector<Value>& values : kinds) {
        Nodes nodes;
        // Indices 1, 5 and 9 get no k. Indices 0 and 6 get a stored Null, and the rest cycle
        // through the kind's four values.
        for (size_t i = 0; i < 12; ++i) {
            if (i % 4 == 1) {
                nodes.push_back(add("P"));
            } else if (i % 6 == 0) {
                nodes.push_back(add("P", {{"k", Null()}}));
            } else {
                nodes.push_back(add("P", {{"k", values[i % values.size()]}}));
            }
        }
        const auto key = [&](NodeIndex n) -> const Value& {
            const Value* v = g.node_property(n, name("k"));
            return v ? *v : null;
        };
        for (const bool ascending : {true, false}) {
            Nodes expected = nodes;
            // The reference is std::stable_sort over compare_for_sort. A pair counts as out of
            // order only when the comparison gives Less ascending or Greater descending.
            std::stable_sort(expected.begin(), expected.end(), [&](NodeIndex a, NodeIndex b) {
                return compare_for_sort(key(a), key(b)) ==
                       (ascending ? Ordering::Less : Ordering::Greater);
            });
            EXPECT_EQ(sorted(nodes, {{"k", ascending}}), expected) << debug_text(values[0]);
        }
    }
}

TEST_F(SortTest, TitleIsTheNodeTitleAndTypeIsAProperty) {
    const NodeIndex a = add("P", {{"type", S("b")}}, S("zed"));
    const NodeIndex b = add("P", {{"type", S("a")}}, S("amy"));
    // The title key reads the node title, so "amy" comes before "zed".
    EXPECT_EQ(sorted({a, b}, {{"title", true}}), (Nodes{b, a}));
    // The type key reads the property "type", not the node type. Descending "b", "a" gives a, b.
    EXPECT_EQ(sorted({b, a}, {{"type", false}}), (Nodes{a, b}));
}

TEST_F(SortTest, MixedAndMissingKeysNeverLoseNodes) {
    std::mt19937 random(3);
    const std::vector<Value> keys{I(5), F(2.5), S("a"), Null(), B(true), F(kNaN), D(4), U(9)};
    Nodes nodes;
    for (int i = 0; i < 300; ++i) {
        Props props;
        // About a quarter of the nodes lack k. The rest draw any of eight kinds, NaN included.
        if (random() % 4 != 0) props.emplace_back("k", keys[random() % keys.size()]);
        nodes.push_back(add("P", props));
    }
    nodes.push_back(99999);  // out of range: lacks every key
    // Whatever the order, sorting both lists by index must give the same nodes exactly once.
    Nodes result = sorted(nodes, {{"k", true}, {"title", false}});
    std::sort(result.begin(), result.end());
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(result, nodes);
}

TEST_F(SortTest, ComparableKeysSortExactlyWithTheGeneralComparison) {
    // Int64 and Float64 mixed: the plain-key shortcut does not apply.
    std::mt19937 random(5);
    Nodes nodes;
    for (int i = 0; i < 200; ++i) {
        const int64_t k = static_cast<int64_t>(random() % 50);
        // Odd i stores Int64 k and even i stores Float64 k + 0.5, so the key column is never one
        // plain kind.
        nodes.push_back(add("P", {{"k", i % 2 ? I(k) : F(static_cast<double>(k) + 0.5)}}));
    }
    const Nodes result = sorted(nodes, {{"k", false}});
    for (size_t i = 1; i < result.size(); ++i) {
        // Descending means no neighbour pair may compare Less. A pair that compares Equal must
        // appear in its input order.
        const Ordering o = compare_values(*g.node_property(result[i - 1], name("k")),
                                          *g.node_property(result[i], name("k")));
        ASSERT_NE(o, Ordering::Less) << i;
        if (o == Ordering::Equal) {
            // Stable: equal keys in input order.
            EXPECT_LT(std::find(nodes.begin(), nodes.end(), result[i - 1]),
                      std::find(nodes.begin(), nodes.end(), result[i]));
        }
    }
}

// A NaN is the largest number: after every number ascending, before them
// descending, never between two numbers.
TEST_F(SortTest, NanSortsAfterEveryNumber) {
    const NodeIndex nan1 = add("P", {{"f", F(kNaN)}});
    const NodeIndex two = add("P", {{"f", F(2.0)}});
    const NodeIndex nan2 = add("P", {{"f", F(kNaN)}});
    const NodeIndex half = add("P", {{"f", F(0.5)}});
    const NodeIndex four = add("P", {{"f", F(4.0)}});
    const Nodes input{nan1, two, nan2, half, four};
    // All Float64: the plain-key sort.
    EXPECT_EQ(sorted(input, {{"f", true}}), (Nodes{half, two, four, nan1, nan2}));
    EXPECT_EQ(sorted(input, {{"f", false}}), (Nodes{nan1, nan2, four, two, half}));
    // With an Int64, a Null and a node without the key: the general comparison.
    const NodeIndex three = add("P", {{"f", I(3)}});
    const NodeIndex null = add("P", {{"f", Null()}});
    const NodeIndex none = add("P");
    const Nodes mixed{nan1, two, none, nan2, three, half, null, four};
    // none and null both sort as Null and keep their input order (none came first). Ascending puts
    // them first and descending puts them last.
    EXPECT_EQ(sorted(mixed, {{"f", true}}),
              (Nodes{none, null, half, two, three, four, nan1, nan2}));
    EXPECT_EQ(sorted(mixed, {{"f", false}}),
              (Nodes{nan1, nan2, four, three, two, half, none, null}));
}

// All Float64 keys take the plain-key sort: signs, zeros, subnormals and
// infinities in the order compare_for_sort gives them, equal keys stable.
TEST_F(SortTest, PlainFloatKeysSortAsTheGeneralComparison) {
    // Both zeros twice, the two subnormals, both infinities, NaN and -NaN. Wherever
    // compare_for_sort calls two keys equal, the input order must stay.
    const std::vector<double> keys{-0.0, kInf, 1e-310, -1e-310, 0.0,  -kInf, kNaN,  -2.5,
                                   -0.0, 2.5,  -kNaN,  1e300,   -1.0, 0.0,   -1e300};
    Nodes nodes;
    for (const double k : keys) nodes.push_back(add("P", {{"f", F(k)}}));
    for (const bool ascending : {true, false}) {
        Nodes expected = nodes;
        std::stable_sort(expected.begin(), expected.end(), [&](NodeIndex a, NodeIndex b) {
            const Ordering o =
                compare_for_sort(*g.node_property(a, name("f")), *g.node_property(b, name("f")));
            return o == (ascending ? Ordering::Less : Ordering::Greater);
        });
        EXPECT_EQ(sorted(nodes, {{"f", ascending}}), expected);
    }
}

TEST_F(SortTest, NanTiesOfTheFirstKeyGoToTheSecond) {
    const NodeIndex a = add("P", {{"f", F(kNaN)}, {"g", I(1)}});
    const NodeIndex b = add("P", {{"f", F(1.0)}, {"g", I(5)}});
    const NodeIndex c = add("P", {{"f", F(kNaN)}, {"g", I(2)}});
    const NodeIndex d = add("P", {{"f", F(0.0)}, {"g", I(0)}});
    // f ascending puts d (0) and b (1) first. The NaNs a and c tie on f, and g descending orders
    // them c (2), a (1).
    EXPECT_EQ(sorted({a, b, c, d}, {{"f", true}, {"g", false}}), (Nodes{d, b, c, a}));
    // f descending puts both NaNs first, ordered by g ascending: a, c. Then b and d.
    EXPECT_EQ(sorted({a, b, c, d}, {{"f", false}, {"g", true}}), (Nodes{a, c, b, d}));
}

// Many NaNs in long inputs (runs merged, not only inserted), through both
// the plain-key sort and the general comparison: every number in order, the
// NaNs together in input order. Run under the sanitizers by make test-asan.
TEST_F(SortTest, ManyNansSortCompletely) {
    std::mt19937 random(11);
    Nodes floats;
    Nodes mixed;
    for (int i = 0; i < 3000; ++i) {
        // About a third are NaN. The float list mixes NaNs with whole numbers, and the mixed list
        // adds Int64s, Nulls and quarter-offset floats.
        const bool nan = random() % 3 == 0;
        const double x = static_cast<double>(random() % 200) - 100.0;
        floats.push_back(add("P", {{"f", nan ? F(kNaN) : F(x)}}));
        const uint32_t pick = random() % 4;
        mixed.push_back(add("P", {{"f", nan         ? F(kNaN)
                                        : pick == 0 ? I(static_cast<int64_t>(x))
                                        : pick == 1 ? Null()
                                                    : F(x + 0.25)}}));
    }
    for (const Nodes* input : {&floats, &mixed}) {
        for (const bool ascending : {true, false}) {
            const Nodes result = sorted(*input, {{"f", ascending}});
            Nodes a = result;
            Nodes b = *input;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            // The result must be a permutation of the input before its order is checked.
            ASSERT_EQ(a, b);
            for (size_t i = 1; i < result.size(); ++i) {
                const Value& x = *g.node_property(result[i - 1], name("f"));
                const Value& y = *g.node_property(result[i], name("f"));
                const Ordering o = compare_for_sort(x, y);
                // Neighbours may never be in the opposite order. Equal neighbours must keep their
                // input order.
                ASSERT_NE(o, ascending ? Ordering::Greater : Ordering::Less) << i;
                if (o == Ordering::Equal) {
                    ASSERT_LT(std::find(input->begin(), input->end(), result[i - 1]),
                              std::find(input->begin(), input->end(), result[i]));
                }
            }
        }
    }
}

TEST_F(EngineTest, SortSelectionFillsAWholeGraphLevelAndRecordsSort) {
    const NodeIndex a = add("P", {{"x", I(2)}});
    const NodeIndex b = add("P", {{"x", I(1)}});
    CurrentSelection selection;
    // On a fresh selection the sort first fills the level with the whole graph, then orders it: b
    // (1), a (2).
    sort_selection(g, selection, SortSpec{{"x", true}});
    EXPECT_EQ(selection.current_level().get_all_nodes(), (Nodes{b, a}));
    ASSERT_EQ(selection.current_level().operations.size(), 1u);
    // The sort is recorded as an operation of the level but adds no step to the execution plan.
    EXPECT_TRUE(std::holds_alternative<SortOperation>(selection.current_level().operations[0]));
    EXPECT_TRUE(selection.execution_plan.empty());
}

TEST_F(EngineTest, LimitCutsEveryGroupAndDropsEmptyOnes) {
    Nodes n;
    for (int i = 0; i < 6; ++i) n.push_back(add("P"));
    CurrentSelection selection =
        with_groups({{n[0], {n[1], n[2], n[3], n[4], n[5]}}, {n[1], {n[2], n[3]}}, {n[2], {}}});
    // Each group keeps its first three nodes. The second group already has two and keeps them, and
    // the empty third is dropped. No operation is recorded.
    limit_selection_groups(g, selection, 3);
    const auto& groups = selection.current_level().groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].nodes, (Nodes{n[1], n[2], n[3]}));
    EXPECT_EQ(groups[1].nodes, (Nodes{n[2], n[3]}));
    EXPECT_TRUE(selection.current_level().operations.empty());
    // A limit of 0 empties every group, leaving the level empty.
    limit_selection_groups(g, selection, 0);
    EXPECT_TRUE(selection.current_level().empty());
}

TEST_F(EngineTest, LimitOnAWholeGraphLevelTakesTheLowestLiveIndices) {
    const NodeIndex a = add("P");
    const NodeIndex b = add("P");
    const NodeIndex c = add("P");
    remove(a);
    CurrentSelection selection;
    // With a removed, the two lowest live indices are b and c.
    limit_selection_groups(g, selection, 2);
    EXPECT_EQ(selection.current_level().get_all_nodes(), (Nodes{b, c}));
}

// ---------------------------------------------------------------------------
// Orphans

TEST_F(EngineTest, OrphanFilterSeesBothDirectionsAndSelfLoops) {
    const NodeIndex lone = add("P");
    const NodeIndex source = add("P");
    const NodeIndex target = add("P");
    const NodeIndex looped = add("P");
    // One plain edge and one self-loop. Both ends of the edge and the looped node count as
    // connected, leaving only lone an orphan.
    g.add_edge(source, target, name("R"));
    g.add_edge(looped, looped, name("R"));

    CurrentSelection orphans;
    filter_orphans_in_selection(g, orphans, true, std::nullopt, std::nullopt);
    EXPECT_EQ(orphans.current_level().get_all_nodes(), (Nodes{lone}));
    // The recorded operation names the include flag in its description.
    EXPECT_EQ(std::get<CustomOperation>(orphans.current_level().operations.back()).description,
              "filter_orphans(include=true)");

    CurrentSelection connected;
    // Keeping connected nodes gives source, target and looped. All three are titled "t", so the
    // title sort keeps index order and the limit of 2 drops looped.
    filter_orphans_in_selection(g, connected, false, SortSpec{{"title", true}}, 2);
    EXPECT_EQ(connected.current_level().get_all_nodes(), (Nodes{source, target}));
    const auto& ops = connected.current_level().operations;
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(std::get<CustomOperation>(ops[0]).description, "filter_orphans(include=false)");
    EXPECT_TRUE(std::holds_alternative<SortOperation>(ops[1]));

    // In the first group only lone is an orphan, and the out-of-range 777 is dropped. The second
    // group's source is connected, so that group empties and goes.
    CurrentSelection grouped = with_groups({{lone, {target, lone, 777}}, {source, {source}}});
    filter_orphans_in_selection(g, grouped, true, std::nullopt, std::nullopt);
    ASSERT_EQ(grouped.current_level().groups().size(), 1u);
    EXPECT_EQ(grouped.current_level().groups()[0].nodes, (Nodes{lone}));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using namespace test;

// A level selected by type notes that it is the type's rows; after any change
// to the store between the steps, the filter keeps exactly what it keeps on
// the same list without the note.
struct StoreChange {
    // Names the case, and the change it makes to the store given the fixture's P nodes.
    const char* label;
    void (*run)(DirGraph&, const std::vector<NodeIndex>&);
};

class NotedLevelTest : public ::testing::TestWithParam<StoreChange> {
  protected:
    // 100 P nodes with ids 0 to 99. Ages cycle through the six values, but nodes with i % 7 == 3
    // get none. Each tenth step also adds a Q node between the P nodes.
    void SetUp() override {
        const std::vector<Value> mixed = {I(60), I(20), Null(), F(std::nan("")), S("x"), F(75.5)};
        for (int64_t i = 0; i < 100; ++i) {
            nodes.push_back(g.add_node(g.intern("P"), I(i), S("t")));
            if (i % 7 != 3) g.set_node_property(nodes.back(), g.intern("age"), mixed[i % 6]);
            if (i % 10 == 0) g.add_node(g.intern("Q"), I(i), S("q"));
        }
    }
    // Age above 50: of the six values, 60 and 75.5 pass, so node 0 (age 60) matches.
    ConditionMap older() const {
        ConditionMap conditions;
        add_condition(conditions, "age", FilterCondition::compare(ConditionOp::GreaterThan, I(50)));
        return conditions;
    }
    DirGraph g;
    std::vector<NodeIndex> nodes;
};

TEST_P(NotedLevelTest, FilterAgreesWithTheSameListUnnoted) {
    CurrentSelection noted;
    ConditionMap type;
    add_condition(type, "type", FilterCondition::compare(ConditionOp::Equals, S("P")));
    // A type-only filter on a fresh selection leaves a note on the level, stamped with the store's
    // rows stamp at that moment.
    filter_selection(g, noted, type, std::nullopt, std::nullopt);
    ASSERT_TRUE(noted.current_level().rows_note().has_value());
    EXPECT_EQ(noted.current_level().rows_note()->stamp, g.rows_stamp());

    GetParam().run(g, nodes);
    CurrentSelection plain;
    // The plain selection gets the same groups through set_groups, which leaves no note, so its
    // filter works from the node list alone.
    plain.chain_started = true;
    plain.current_level().set_groups(noted.current_level().groups());
    ASSERT_FALSE(plain.current_level().rows_note().has_value());

    // Copying the selection carries the note along. It is the noted copy that the change may have
    // made out of date.
    CurrentSelection copy = noted;  // a copy keeps the note
    EXPECT_TRUE(copy.current_level().rows_note().has_value());
    filter_selection(g, copy, older(), std::nullopt, std::nullopt);
    filter_selection(g, plain, older(), std::nullopt, std::nullopt);
    // After each change, filtering the noted copy must keep exactly what filtering the plain list
    // keeps.
    EXPECT_EQ(copy.current_level().get_all_nodes(), plain.current_level().get_all_nodes())
        << GetParam().label;
    // Filtering replaces the level, and the note does not survive it.
    EXPECT_FALSE(copy.current_level().rows_note().has_value());
    EXPECT_FALSE(copy.current_level().empty()) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(EveryChange, NotedLevelTest,
                         ::testing::Values(
                             StoreChange{"none", [](DirGraph&, const std::vector<NodeIndex>&) {}},
                             StoreChange{"set property",
                                         [](DirGraph& g, const std::vector<NodeIndex>& nodes) {
                                             // Rewrites the ages of the first 40 nodes to 0, 3,
                                             // ..., 117, so which of them pass the filter changes.
                                             for (size_t i = 0; i < 40; ++i) {
                                                 g.set_node_property(nodes[i], g.intern("age"),
                                                                     I(int64_t(i) * 3));
                                             }
                                         }},
                             StoreChange{"append",
                                         [](DirGraph& g, const std::vector<NodeIndex>&) {
                                             g.set_node_property(
                                                 g.add_node(g.intern("P"), I(500), S("t")),
                                                 g.intern("age"), I(99));
                                         }},
                             StoreChange{"reuse a freed row",
                                         [](DirGraph& g, const std::vector<NodeIndex>& nodes) {
                                             // Removes a P node, then adds one that reuses the
                                             // freed row under a new node.
                                             const std::vector<NodeIndex> gone{nodes[5]};
                                             remove_nodes(g, gone);
                                             g.set_node_property(
                                                 g.add_node(g.intern("P"), I(500), S("t")),
                                                 g.intern("age"), I(99));
                                         }},
                             StoreChange{"delete",
                                         [](DirGraph& g, const std::vector<NodeIndex>& nodes) {
                                             const std::vector<NodeIndex> gone{nodes[0], nodes[12],
                                                                               nodes[99]};
                                             remove_nodes(g, gone);
                                         }},
                             StoreChange{
                                 "change type",
                                 [](DirGraph& g, const std::vector<NodeIndex>& nodes) {
                                     // Moves node 6 from P to Q, and moves it between the type
                                     // lists by hand.
                                     g.set_node_type(nodes[6], g.intern("Q"));
                                     std::erase(g.mutable_nodes_of_type(g.intern("P")), nodes[6]);
                                     g.mutable_nodes_of_type(g.intern("Q")).push_back(nodes[6]);
                                 }},
                             StoreChange{"vacuum",
                                         [](DirGraph& g, const std::vector<NodeIndex>& nodes) {
                                             // Removes two nodes, then vacuums the store.
                                             const std::vector<NodeIndex> gone{nodes[1], nodes[30]};
                                             remove_nodes(g, gone);
                                             g.vacuum();
                                         }},
                             StoreChange{
                                 "reindex",
                                 [](DirGraph& g, const std::vector<NodeIndex>&) { g.reindex(); }},
                             StoreChange{"reorder the type list",
                                         [](DirGraph& g, const std::vector<NodeIndex>&) {
                                             // Reverses P's type list without touching the table
                                             // rows.
                                             auto& list = g.mutable_nodes_of_type(g.intern("P"));
                                             std::reverse(list.begin(), list.end());
                                         }}),
                         [](const ::testing::TestParamInfo<StoreChange>& info) {
                             // Turns every character that is not a letter or digit into an
                             // underscore, because gtest names accept only those characters.
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

TEST(NotedLevel, SortCutAndGroupChangesDropTheNote) {
    DirGraph g;
    for (int64_t i = 0; i < 40; ++i) g.add_node(g.intern("P"), I(i), S("t"));
    ConditionMap type;
    add_condition(type, "type", FilterCondition::compare(ConditionOp::Equals, S("P")));
    CurrentSelection sorted;
    // A sort on id, or a limit of 10 below the 40 nodes, leaves no note. A limit of 40 cuts
    // nothing, and the note stays.
    filter_selection(g, sorted, type, SortSpec{{"id", false}}, std::nullopt);
    EXPECT_FALSE(sorted.current_level().rows_note().has_value());
    CurrentSelection cut;
    filter_selection(g, cut, type, std::nullopt, 10);
    EXPECT_FALSE(cut.current_level().rows_note().has_value());
    CurrentSelection uncut;
    filter_selection(g, uncut, type, std::nullopt, 40);
    EXPECT_TRUE(uncut.current_level().rows_note().has_value());

    CurrentSelection noted;
    filter_selection(g, noted, type, std::nullopt, std::nullopt);
    // Copies only the level. Popping a node through mutable_groups drops the copy's note, while
    // the original keeps its note and all 40 nodes.
    SelectionLevel copy = noted.current_level();
    copy.mutable_groups().front().nodes.pop_back();
    EXPECT_FALSE(copy.rows_note().has_value());
    EXPECT_TRUE(noted.current_level().rows_note().has_value());
    EXPECT_EQ(noted.current_level().node_count(), 40u);
    // The unary plus turns each captureless lambda into a function pointer, so the braced list has
    // one element type. Adding a group, setting groups and clearing groups each drop the note.
    for (auto change : {+[](SelectionLevel& l) { l.add_selection(std::nullopt, {0}); },
                        +[](SelectionLevel& l) { l.set_groups({}); },
                        +[](SelectionLevel& l) { l.clear_groups(); }}) {
        SelectionLevel level = noted.current_level();
        change(level);
        EXPECT_FALSE(level.rows_note().has_value());
    }
}

}  // namespace
}  // namespace tw
