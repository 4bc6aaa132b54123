// The current selection of a graph object: a stack of levels, each grouping
// selected node indices under the parent they were reached from, and the plan
// steps that explain() prints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/query/filter_types.h"
#include "graph/store/ids.h"

namespace tw {

struct FilterOperation {
    ConditionMap conditions;
};
struct SortOperation {
    SortSpec spec;
};
struct TraverseOperation {
    std::optional<uint64_t> max_nodes;
    std::string connection_type;
    std::optional<std::string> direction;
};
struct CustomOperation {
    std::string description;
};
using SelectionOperation =
    std::variant<FilterOperation, SortOperation, TraverseOperation, CustomOperation>;

struct SelectionGroup {
    std::optional<NodeIndex> parent;  // none: the root group
    std::vector<NodeIndex> nodes;
};

// Set on a level whose one root group is table `table`'s live rows in row
// order, as they were under the store's rows stamp `stamp`: while the store
// still has that stamp, readers walk the table instead of the list.
struct TableRowsNote {
    uint64_t stamp;
    uint32_t table;
};

// Groups keep their first-insertion order; a lookup table, made when first
// needed, finds a group by parent so that levels with many groups stay
// linear to build. Copies of a level share its groups until one of them
// changes them, so that a chain step copying the selection does not copy
// the (possibly many) group lists it only reads.
class SelectionLevel {
  public:
    std::vector<SelectionOperation> operations;

    const std::vector<SelectionGroup>& groups() const noexcept {
        return shared_ ? shared_->groups : no_groups();
    }
    // The groups, to change their lists (never their parents).
    std::vector<SelectionGroup>& mutable_groups() { return own().groups; }
    bool empty() const noexcept { return groups().empty(); }

    // Stores `nodes` as the list of the group under `parent`, replacing any
    // list that group had.
    void add_selection(std::optional<NodeIndex> parent, std::vector<NodeIndex> nodes);
    // The list of the group under `parent`, or nullptr.
    const std::vector<NodeIndex>* find_group(std::optional<NodeIndex> parent) const;
    // Replaces every group by `groups`, in their order; their parents must
    // differ. For steps that build a whole level at once.
    void set_groups(std::vector<SelectionGroup> groups);
    // Drops every group (operations stay).
    void clear_groups();
    // Drops the groups whose list is empty.
    void remove_empty_groups();

    // Every change to the groups drops the note; copies keep it.
    const std::optional<TableRowsNote>& rows_note() const noexcept { return rows_note_; }
    void set_rows_note(TableRowsNote note) { rows_note_ = note; }

    size_t node_count() const noexcept;
    std::vector<NodeIndex> get_all_nodes() const;

  private:
    struct Groups {
        std::vector<SelectionGroup> groups;
        // Group position by parent key; only valid when `indexed`.
        HashMap<uint64_t, size_t> positions;
        bool indexed = false;

        const HashMap<uint64_t, size_t>& index();
    };

    static uint64_t key_of(std::optional<NodeIndex> parent) noexcept {
        return parent ? *parent : UINT64_MAX;
    }
    static const std::vector<SelectionGroup>& no_groups() noexcept;
    // The groups, no longer shared with any copy.
    Groups& own();

    std::shared_ptr<Groups> shared_;  // null: no groups
    std::optional<TableRowsNote> rows_note_;
};

struct PlanStep {
    std::string operation;
    std::optional<std::string> detail;
    uint64_t estimated_rows = 0;
    std::optional<uint64_t> actual_rows;

    PlanStep(std::string op, std::optional<std::string> det, uint64_t estimated)
        : operation(std::move(op)), detail(std::move(det)), estimated_rows(estimated) {}
};

class CurrentSelection {
  public:
    CurrentSelection() { levels.emplace_back(); }

    std::vector<SelectionLevel> levels;
    std::vector<PlanStep> execution_plan;
    // Set by the chain steps that narrow the current level without recording
    // a plan step (sort, max_nodes, filter_orphans), so that an empty level
    // they leave stays an empty selection instead of standing for the whole
    // graph again. Cleared with the plan (clear(), type_filter).
    bool chain_started = false;
    // Reset to 0 by clear(); kept with the selection for the readers that use it.
    uint64_t version = 0;

    void clear();
    void add_plan_step(PlanStep step) { execution_plan.push_back(std::move(step)); }

    SelectionLevel& current_level() { return levels.back(); }
    const SelectionLevel& current_level() const { return levels.back(); }

    // The groups of one level (the last when absent) as copies; empty when the
    // index is past the last level.
    std::vector<SelectionGroup> get_level_groups(std::optional<size_t> level_index) const;
};

// The selection without `removed`, nodes a write through its graph object
// took out of the store (so that their slots, when taken again, never join
// it): out of every group's list on every level, and the groups under a
// removed parent go, as the chain no longer reaches their nodes from it.
// Groups left empty stay. A current level that loses nodes stays a selection
// (chain_started) instead of standing for the whole graph once empty. The
// levels that keep every group are shared with `selection`. None when no
// level names any of `removed`.
std::optional<CurrentSelection> without_removed_nodes(const CurrentSelection& selection,
                                                      std::span<const NodeIndex> removed);

// One text per step: "{name}{ detail} ({count} nodes)".
std::vector<std::string> format_plan_steps(const std::vector<PlanStep>& steps);
// The explain() text: steps joined by " -> ", or "No query operations recorded".
std::string explain_plan(const std::vector<PlanStep>& steps);

}  // namespace tw
