// How every step of the query chain runs. A step never changes the graph
// object it is called on: it works on a copy of the receiver's record
// (counters and history copied, store shared, selection copied on write) and
// hands that copy back, with its plan step recorded. A step that writes to
// the store writes to the receiver's own store instead, so the receiver sees
// the change, and hands back a fresh selection unless asked to keep it: the
// old one may name nodes the write changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "datatypes/cancellation.h"
#include "graph/query/graph_record.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

// The plan step a chain step records: "{operation}{ detail} (...)". The
// estimate is the current level's node count before the step unless given;
// the actual count is the current level's node count after it.
struct PlanStepSpec {
    std::string operation;
    std::optional<std::string> detail;
    std::optional<uint64_t> estimated_rows;
};

struct ChainStep {
    std::optional<PlanStepSpec> plan;  // none: a step that records no plan step
    // Start from an empty selection instead of a copy of the receiver's.
    bool fresh_selection = false;
};

// Runs `step(graph, selection)` on the copy and returns the copy.
template <class Step>
GraphRecord run_chain_step(const GraphRecord& receiver, ChainStep how, Step&& step) {
    GraphRecord record = receiver.copy_record();
    if (how.fresh_selection) record.selection = std::make_shared<CurrentSelection>();
    CurrentSelection& selection = record.selection_for_write();
    const uint64_t before = selection.current_level().node_count();
    std::forward<Step>(step)(std::as_const(*record.inner), selection);
    if (how.plan) {
        PlanStep planned(std::move(how.plan->operation), std::move(how.plan->detail),
                         how.plan->estimated_rows.value_or(before));
        planned.actual_rows = selection.current_level().node_count();
        selection.add_plan_step(std::move(planned));
    }
    return record;
}

struct WriteStepResult {
    GraphRecord record;
    uint64_t report_index = 0;
};

// Runs `write(store, selection)` on the receiver's own store (copied first
// when another record shares it) and its selection; `write` returns the
// report of what it did, which goes into the returned record's history.
// Once the write is done, nothing stops the step or the caller's handling
// of its result: the write is reported, never told failed by a stop.
template <class Write>
WriteStepResult run_write_step(GraphRecord& receiver, bool keep_selection, Write&& write) {
    OperationReport report =
        std::forward<Write>(write)(receiver.store_for_write(), std::as_const(*receiver.selection));
    disable_cancellation_in_scope();
    WriteStepResult result{receiver.copy_record(), 0};
    if (!keep_selection) result.record.selection = std::make_shared<CurrentSelection>();
    result.report_index = result.record.reports.add_report(std::move(report));
    return result;
}

}  // namespace tw
