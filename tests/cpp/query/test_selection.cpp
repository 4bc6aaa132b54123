// Selection levels, removing deleted nodes from them, plan-step text and the
// report history.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graph/query/selection.h"
#include "graph/store/reports.h"

namespace tw {
namespace {

// The list order is kept as given, not sorted. A second add with the same parent, here the root,
// replaces that group.
TEST(SelectionLevel, AddSelectionKeepsListOrderAndReplacesByParent) {
    SelectionLevel level;
    level.add_selection(std::nullopt, {3, 1, 2});
    EXPECT_EQ(level.node_count(), 3u);
    EXPECT_EQ(level.get_all_nodes(), (std::vector<NodeIndex>{3, 1, 2}));

    level.add_selection(std::nullopt, {7});
    ASSERT_EQ(level.groups().size(), 1u);
    EXPECT_EQ(level.get_all_nodes(), (std::vector<NodeIndex>{7}));
}

// Node 2 sits in two groups and is counted twice. The empty root group adds nothing to the count
// but is still a group until it is removed.
TEST(SelectionLevel, NodeInTwoGroupsCountsTwiceAndGroupsAreFoundByParent) {
    SelectionLevel level;
    level.add_selection(NodeIndex{10}, {1, 2});
    level.add_selection(NodeIndex{11}, {2});
    level.add_selection(std::nullopt, {});
    EXPECT_EQ(level.node_count(), 3u);
    ASSERT_NE(level.find_group(NodeIndex{11}), nullptr);
    EXPECT_EQ(*level.find_group(NodeIndex{11}), (std::vector<NodeIndex>{2}));
    EXPECT_EQ(level.find_group(NodeIndex{12}), nullptr);

    // After the empty root group is dropped, groups are still found by parent. A later add for
    // parent 10 then replaces its nodes in place, which gives {5, 2}.
    level.remove_empty_groups();
    EXPECT_EQ(level.groups().size(), 2u);
    EXPECT_EQ(level.find_group(std::nullopt), nullptr);
    ASSERT_NE(level.find_group(NodeIndex{10}), nullptr);  // lookup survives the compaction
    level.add_selection(NodeIndex{10}, {5});
    EXPECT_EQ(level.get_all_nodes(), (std::vector<NodeIndex>{5, 2}));
}

// A copy shares the same group storage, as the same address shows. mutable_groups gives the copy
// its own storage before the change, so level keeps {2, 3}.
TEST(SelectionLevel, CopiesShareGroupsUntilOneChangesThem) {
    SelectionLevel level;
    level.set_groups({{NodeIndex{1}, {2, 3}}, {NodeIndex{4}, {}}});
    SelectionLevel copy = level;
    EXPECT_EQ(&copy.groups(), &level.groups());
    copy.mutable_groups()[0].nodes.push_back(5);
    EXPECT_EQ(copy.get_all_nodes(), (std::vector<NodeIndex>{2, 3, 5}));
    EXPECT_EQ(level.get_all_nodes(), (std::vector<NodeIndex>{2, 3}));

    // remove_empty_groups on other leaves level's two groups alone. The group for 4 is then added
    // again at the end, and the add for 1 replaces {2, 3} with {8}, which gives {8, 7}.
    SelectionLevel other = level;
    other.remove_empty_groups();
    EXPECT_EQ(level.groups().size(), 2u);
    other.add_selection(NodeIndex{4}, {7});
    other.add_selection(NodeIndex{1}, {8});
    EXPECT_EQ(other.get_all_nodes(), (std::vector<NodeIndex>{8, 7}));
    other.clear_groups();
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(level.get_all_nodes(), (std::vector<NodeIndex>{2, 3}));
}

// A new selection starts with exactly one level, and that level is empty.
TEST(CurrentSelection, NewAndClearedHoldOneEmptyLevelAndNoPlan) {
    CurrentSelection sel;
    ASSERT_EQ(sel.levels.size(), 1u);
    EXPECT_TRUE(sel.levels[0].empty());

    sel.levels[0].add_selection(std::nullopt, {1});
    sel.levels[0].operations.push_back(CustomOperation{"x"});
    sel.levels.emplace_back();
    sel.add_plan_step(PlanStep("FILTER", std::nullopt, 1));
    sel.version = 4;
    // clear drops the extra level and resets the operations, the plan and the version counter to
    // their starting state.
    sel.clear();
    ASSERT_EQ(sel.levels.size(), 1u);
    EXPECT_TRUE(sel.levels[0].empty());
    EXPECT_TRUE(sel.levels[0].operations.empty());
    EXPECT_TRUE(sel.execution_plan.empty());
    EXPECT_EQ(sel.version, 0u);
}

// An index past the last level and an empty level both give an empty list.
TEST(CurrentSelection, LevelGroupsOutOfRangeOrEmptyGiveNothing) {
    CurrentSelection sel;
    EXPECT_TRUE(sel.get_level_groups(std::nullopt).empty());
    EXPECT_TRUE(sel.get_level_groups(1).empty());
    sel.levels[0].add_selection(NodeIndex{4}, {1, 2});
    auto groups = sel.get_level_groups(std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].parent, std::optional<NodeIndex>(4));
    EXPECT_EQ(groups[0].nodes, (std::vector<NodeIndex>{1, 2}));
}

TEST(CurrentSelection, CopyIsIndependentOfItsSource) {
    CurrentSelection source;
    source.levels[0].add_selection(std::nullopt, {1, 2});
    // Later adds and plan steps on the source do not reach the copy.
    CurrentSelection copy = source;
    source.levels[0].add_selection(std::nullopt, {9});
    source.add_plan_step(PlanStep("TYPE_FILTER", "A", 1));
    EXPECT_EQ(copy.levels[0].get_all_nodes(), (std::vector<NodeIndex>{1, 2}));
    EXPECT_TRUE(copy.execution_plan.empty());
}

// Level 0 is {1, 2, 3} and carries a rows note. Level 1 has groups under 1, 2 and 3, and level 2
// has a group under 6.
TEST(RemovedNodes, LeaveEveryLevelWithTheGroupsUnderThemAndUntouchedLevelsStayShared) {
    CurrentSelection source;
    source.levels[0].add_selection(std::nullopt, {1, 2, 3});
    source.levels[0].set_rows_note(TableRowsNote{7, 0});
    source.levels.emplace_back();
    source.levels[1].add_selection(NodeIndex{1}, {4, 5});
    source.levels[1].add_selection(NodeIndex{2}, {5, 6});
    source.levels[1].add_selection(NodeIndex{3}, {7});
    source.levels.emplace_back();
    source.levels[2].add_selection(NodeIndex{6}, {8});
    source.add_plan_step(PlanStep("TRAVERSE", "R", 3));
    // The duplicate 2 and the unknown 99 are tolerated; only 2 and 5 match anything.
    const std::vector<NodeIndex> removed{2, 5, 2, 99};

    // Level 0 loses node 2 and its rows note. In level 1 the group whose parent 2 was removed goes
    // entirely, and the group under 1 loses 5. Level 2 contains neither node, so it keeps sharing
    // the source's storage. The plan is kept, and the source itself is unchanged.
    const std::optional<CurrentSelection> kept = without_removed_nodes(source, removed);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->levels[0].get_all_nodes(), (std::vector<NodeIndex>{1, 3}));
    EXPECT_FALSE(kept->levels[0].rows_note().has_value());
    ASSERT_EQ(kept->levels[1].groups().size(), 2u);  // the group under 2 went
    EXPECT_EQ(kept->levels[1].groups()[0].parent, std::optional<NodeIndex>(1));
    EXPECT_EQ(kept->levels[1].groups()[0].nodes, (std::vector<NodeIndex>{4}));
    EXPECT_EQ(kept->levels[1].groups()[1].parent, std::optional<NodeIndex>(3));
    EXPECT_EQ(kept->levels[1].groups()[1].nodes, (std::vector<NodeIndex>{7}));
    EXPECT_EQ(&kept->levels[2].groups(), &source.levels[2].groups());
    EXPECT_EQ(kept->execution_plan.size(), 1u);
    EXPECT_EQ(source.levels[0].get_all_nodes(), (std::vector<NodeIndex>{1, 2, 3}));
    EXPECT_EQ(source.levels[1].node_count(), 5u);

    // When no listed node appears anywhere, or the list is empty, nullopt signals that nothing
    // changed.
    EXPECT_FALSE(without_removed_nodes(source, std::vector<NodeIndex>{9, 10}).has_value());
    EXPECT_FALSE(without_removed_nodes(source, {}).has_value());
}

TEST(RemovedNodes, ACurrentLevelTheyEmptyStaysAnEmptySelection) {
    // Emptying the current level sets chain_started, so the empty result is not later read as the
    // whole store.
    CurrentSelection source;  // no plan step: only the chain flag tells
    source.levels[0].add_selection(std::nullopt, {1, 2});
    const std::optional<CurrentSelection> kept =
        without_removed_nodes(source, std::vector<NodeIndex>{1, 2});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->levels[0].node_count(), 0u);
    EXPECT_TRUE(kept->chain_started);

    // An earlier level losing nodes leaves the flag alone.
    source.levels.emplace_back();
    source.levels[1].add_selection(NodeIndex{1}, {3});
    const std::optional<CurrentSelection> earlier =
        without_removed_nodes(source, std::vector<NodeIndex>{2});
    ASSERT_TRUE(earlier.has_value());
    EXPECT_FALSE(earlier->chain_started);
}

// Each step prints its name, its optional detail, and a count. The count is actual_rows when that
// is set, and the step's own number otherwise, so 5 becomes 3 in the second step.
TEST(PlanSteps, TextUsesDetailAndActualCountWhenPresent) {
    std::vector<PlanStep> steps;
    steps.emplace_back("FILTER", std::nullopt, 5);
    steps.emplace_back("FILTER", "Person", 5);
    steps.back().actual_rows = 3;
    EXPECT_EQ(format_plan_steps(steps),
              (std::vector<std::string>{"FILTER (5 nodes)", "FILTER Person (3 nodes)"}));
    // The steps are joined with " -> ", and an empty plan gives a fixed sentence.
    EXPECT_EQ(explain_plan(steps), "FILTER (5 nodes) -> FILTER Person (3 nodes)");
    EXPECT_EQ(explain_plan({}), "No query operations recorded");
}

// add_report returns a running count starting at 1. Only the last ten reports are kept, so op1 and
// op2 are gone while the count reaches 12.
TEST(OperationReports, KeepsTheLastTenAndCountsAll) {
    OperationReports history;
    for (int i = 1; i <= 12; ++i) {
        NodeOperationReport report;
        report.operation = "op" + std::to_string(i);
        EXPECT_EQ(history.add_report(report), uint64_t(i));
    }
    ASSERT_EQ(history.reports().size(), 10u);
    EXPECT_EQ(std::get<NodeOperationReport>(history.reports().front()).operation, "op3");
    EXPECT_EQ(std::get<NodeOperationReport>(history.reports().back()).operation, "op12");
    EXPECT_EQ(history.operation_index(), 12u);
}

struct TimestampCase {
    // The nanoseconds added after the whole second.
    long long nanos_after_second;
    const char* text;
};

class TimestampText : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampText, UsesTheFewestFractionDigitsThatShowItExactly) {
    using namespace std::chrono;
    // Building the time from sys_days makes it UTC, which is why every expected text ends in
    // +00:00.
    const auto base = sys_days{year{2024} / 3 / 5} + hours{14} + minutes{7} + seconds{9};
    const Timestamp t =
        time_point_cast<nanoseconds>(base) + nanoseconds{GetParam().nanos_after_second};
    EXPECT_EQ(format_timestamp(t), GetParam().text);
}

// The fraction is left out when it is zero. Otherwise it is shown in 3, 6 or 9 digits, whichever
// is the shortest exact form: 500 ms gives ".500", 123456000 ns gives six digits and 123456700 ns
// gives nine.
INSTANTIATE_TEST_SUITE_P(
    Fractions, TimestampText,
    ::testing::Values(TimestampCase{0, "2024-03-05T14:07:09+00:00"},
                      TimestampCase{500000000, "2024-03-05T14:07:09.500+00:00"},
                      TimestampCase{123456000, "2024-03-05T14:07:09.123456+00:00"},
                      TimestampCase{123456700, "2024-03-05T14:07:09.123456700+00:00"},
                      TimestampCase{1, "2024-03-05T14:07:09.000000001+00:00"}));

}  // namespace
}  // namespace tw
