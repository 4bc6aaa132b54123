// Unit tests of the chain-step helper: what a step leaves on the receiver,
// on the record it returns, and in the plan.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "graph/query/chain_step.h"
#include "graph/query/whole_graph.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;

// Fixture whose receiver holds four Person nodes with ids 1 to 4 and title "p", with an unparented
// group of the first three indices as its current level, so a step starts from a count of 3.
class ChainStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const NameId person = receiver.inner->intern("Person");
        for (int64_t id = 1; id <= 4; ++id) {
            receiver.inner->add_node(person, Value::int64(id), Value::string("p"));
        }
        receiver.selection->current_level().add_selection(std::nullopt, Nodes{0, 1, 2});
    }

    // A step that keeps the first node of every group.
    static void keep_first(const DirGraph&, CurrentSelection& selection) {
        for (SelectionGroup& group : selection.current_level().mutable_groups()) {
            // Cuts each group to one node, so the fixture's group of three ends with a count of 1.
            // The tests read that count as a plan step's actual rows.
            group.nodes.resize(1);
        }
    }

    // The record every step runs on. Tests compare its store and selection pointers with the
    // returned record's, to tell what was shared from what was copied.
    GraphRecord receiver;
};

TEST_F(ChainStepTest, RecordsThePlanStepWithCountsBeforeAndAfterOnTheCopyOnly) {
    // The spec gives an operation and a detail but no estimate, so the estimate is the count
    // before the step (3) and the actual rows the count after it (1).
    const GraphRecord result =
        run_chain_step(receiver, {PlanStepSpec{"KEEP", "first", std::nullopt}}, keep_first);
    // The step gives the result its own selection but the same store, so the receiver's level
    // still counts 3 and its plan stays empty.
    EXPECT_EQ(result.inner, receiver.inner);  // the store is shared
    EXPECT_NE(result.selection, receiver.selection);
    EXPECT_EQ(receiver.selection->current_level().node_count(), 3u);
    EXPECT_TRUE(receiver.selection->execution_plan.empty());
    ASSERT_EQ(result.selection->execution_plan.size(), 1u);
    const PlanStep& step = result.selection->execution_plan[0];
    EXPECT_EQ(step.operation, "KEEP");
    EXPECT_EQ(step.detail, "first");
    EXPECT_EQ(step.estimated_rows, 3u);
    EXPECT_EQ(step.actual_rows, 1u);
}

TEST_F(ChainStepTest, AGivenEstimateWinsAndAStepWithoutPlanRecordsNone) {
    // An estimate given in the spec (42) is recorded in place of the counted 3.
    const GraphRecord estimated =
        run_chain_step(receiver, {PlanStepSpec{"KEEP", std::nullopt, 42}}, keep_first);
    EXPECT_EQ(estimated.selection->execution_plan.at(0).estimated_rows, 42u);

    // With no plan spec the step still runs and cuts the group to one node, but it adds no plan
    // step.
    const GraphRecord unplanned = run_chain_step(receiver, {}, keep_first);
    EXPECT_TRUE(unplanned.selection->execution_plan.empty());
    EXPECT_EQ(unplanned.selection->current_level().node_count(), 1u);
}

TEST_F(ChainStepTest, AFreshSelectionStartsEmptyAndLeavesTheReceiversAlone) {
    // Gives the receiver a plan step, to show that a fresh selection does not inherit it.
    receiver.selection->add_plan_step(PlanStep("OLD", std::nullopt, 3));
    const GraphRecord result =
        run_chain_step(receiver, {PlanStepSpec{"NEW", std::nullopt, std::nullopt}, true},
                       [](const DirGraph&, CurrentSelection& selection) {
                           EXPECT_TRUE(whole_graph_rule_applies(selection));
                           selection.current_level().add_selection(std::nullopt, Nodes{3});
                       });
    EXPECT_EQ(result.selection->current_level().get_all_nodes(), Nodes{3});
    ASSERT_EQ(result.selection->execution_plan.size(), 1u);
    EXPECT_EQ(result.selection->execution_plan[0].operation, "NEW");
    EXPECT_EQ(receiver.selection->execution_plan.size(), 1u);
}

TEST_F(ChainStepTest, AWriteChangesTheReceiversStoreAndResetsTheSelectionUnlessKept) {
    // Shares the receiver's store, so after the write the test can tell whether the receiver's
    // store was replaced or changed in place.
    const GraphRecord other = receiver.copy_record();  // shares the store
    const NameId flag = receiver.inner->intern("flag");
    // Sets the flag on every node of the current level and returns a report naming the operation.
    const auto write = [&](DirGraph& graph, const CurrentSelection& selection) {
        for (NodeIndex n : selection.current_level().get_all_nodes()) {
            graph.set_node_property(n, flag, Value::boolean(true));
        }
        NodeOperationReport report;
        report.operation = "write";
        return report;
    };
    // Passing false does not keep the selection. The write moves the receiver onto a new store
    // that the result shares, while the other record keeps the old store without the flag.
    const WriteStepResult fresh = run_write_step(receiver, false, write);
    EXPECT_EQ(fresh.record.inner, receiver.inner);
    EXPECT_NE(receiver.inner, other.inner);  // the other record kept the old store
    EXPECT_NE(receiver.inner->node_property(2, flag), nullptr);
    EXPECT_EQ(other.inner->node_property(2, flag), nullptr);
    // Without keeping, the result's selection is reset, so the whole-graph rule applies to it
    // again.
    EXPECT_TRUE(whole_graph_rule_applies(*fresh.record.selection));
    // The report is the result's first, at index 1. The receiver's own report list stays empty.
    EXPECT_EQ(fresh.report_index, 1u);
    EXPECT_EQ(fresh.record.reports.reports().size(), 1u);
    EXPECT_TRUE(receiver.reports.reports().empty());

    const WriteStepResult kept = run_write_step(receiver, true, write);
    // Passing true keeps the receiver's selection object itself, pointer for pointer.
    EXPECT_EQ(kept.record.selection, receiver.selection);
}

}  // namespace
}  // namespace tw
