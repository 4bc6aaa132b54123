/*
 * Implements selection levels and the selection that stacks them. A level keeps its groups behind
 * a shared pointer, so copies of a level share them; every changing call goes through own(), which
 * drops the rows note and first copies the groups when another level still holds them. The
 * parent-key position table is built lazily by index(); add_selection keeps it in step, set_groups
 * leaves it unbuilt, and remove_empty_groups marks it stale. without_removed_nodes copies the
 * selection only once some level names a removed node, and the plan functions turn recorded steps
 * into explain() text.
 */
#include "graph/query/selection.h"

#include <algorithm>

namespace tw {

// One static empty list lets groups() return a reference even when the level holds no Groups at
// all.
const std::vector<SelectionGroup>& SelectionLevel::no_groups() noexcept {
    static const std::vector<SelectionGroup> none;
    return none;
}

SelectionLevel::Groups& SelectionLevel::own() {
    // Whoever asks may change the groups.
    rows_note_.reset();
    // With no Groups yet an empty one is made; a Groups still held by another copy is copied
    // first, so that copy never sees the change.
    if (!shared_) {
        shared_ = std::make_shared<Groups>();
    } else if (shared_.use_count() > 1) {
        shared_ = std::make_shared<Groups>(*shared_);
    }
    return *shared_;
}

const HashMap<uint64_t, size_t>& SelectionLevel::Groups::index() {
    // The table is rebuilt only after set_groups or remove_empty_groups left it unbuilt or stale;
    // each group's parent key maps to its position.
    if (!indexed) {
        positions.clear();
        positions.reserve(groups.size());
        for (size_t i = 0; i < groups.size(); ++i) positions.emplace(key_of(groups[i].parent), i);
        indexed = true;
    }
    return positions;
}

void SelectionLevel::add_selection(std::optional<NodeIndex> parent, std::vector<NodeIndex> nodes) {
    Groups& own_groups = own();
    // The root group keys as UINT64_MAX, the value key_of gives an absent parent.
    const uint64_t key = key_of(parent);
    const auto& positions = own_groups.index();
    auto found = positions.find(key);
    if (found != positions.end()) {
        own_groups.groups[found->second].nodes = std::move(nodes);
        return;
    }
    // The new position goes straight into the table, which index() has just made valid.
    own_groups.positions.emplace(key, own_groups.groups.size());
    own_groups.groups.push_back(SelectionGroup{parent, std::move(nodes)});
}

const std::vector<NodeIndex>* SelectionLevel::find_group(std::optional<NodeIndex> parent) const {
    // A linear scan rather than index(): this method is const, and index() would change the Groups
    // that copies share.
    const auto& list = groups();
    for (size_t i = 0; i < list.size(); ++i) {
        if (key_of(list[i].parent) == key_of(parent)) return &list[i].nodes;
    }
    return nullptr;
}

void SelectionLevel::set_groups(std::vector<SelectionGroup> groups) {
    rows_note_.reset();
    // The fresh Groups starts with indexed false, so the first add_selection after this builds the
    // table.
    shared_ = std::make_shared<Groups>();
    shared_->groups = std::move(groups);
}

void SelectionLevel::clear_groups() {
    rows_note_.reset();
    shared_.reset();
}

void SelectionLevel::remove_empty_groups() {
    const auto& list = groups();
    // Checking first keeps a level without empty groups shared with its copies instead of
    // unsharing it for nothing.
    if (std::none_of(list.begin(), list.end(),
                     [](const SelectionGroup& g) { return g.nodes.empty(); })) {
        return;
    }
    Groups& own_groups = own();
    std::erase_if(own_groups.groups, [](const SelectionGroup& g) { return g.nodes.empty(); });
    // Erasing shifts the positions of later groups, so the table must be rebuilt on next use.
    own_groups.indexed = false;
}

size_t SelectionLevel::node_count() const noexcept {
    size_t total = 0;
    for (const auto& g : groups()) total += g.nodes.size();
    return total;
}

std::vector<NodeIndex> SelectionLevel::get_all_nodes() const {
    std::vector<NodeIndex> all;
    all.reserve(node_count());
    for (const auto& g : groups()) all.insert(all.end(), g.nodes.begin(), g.nodes.end());
    return all;
}

void CurrentSelection::clear() {
    levels.clear();
    execution_plan.clear();
    chain_started = false;
    version = 0;
    // Like the constructor, clear leaves one empty level, so current_level() always has a last
    // level to return.
    levels.emplace_back();
}

std::vector<SelectionGroup> CurrentSelection::get_level_groups(
    std::optional<size_t> level_index) const {
    // Without an index the last level is used: with 3 levels, index 2; an index of 3 or more gives
    // no groups.
    const size_t index = level_index ? *level_index : (levels.empty() ? 0 : levels.size() - 1);
    if (index >= levels.size()) return {};
    return levels[index].groups();
}

std::optional<CurrentSelection> without_removed_nodes(const CurrentSelection& selection,
                                                      std::span<const NodeIndex> removed) {
    if (removed.empty() || std::all_of(selection.levels.begin(), selection.levels.end(),
                                       [](const SelectionLevel& level) { return level.empty(); })) {
        return std::nullopt;
    }
    // One bit per slot up to the highest removed: removed nodes are slots of the store.
    const size_t bound = size_t(*std::max_element(removed.begin(), removed.end())) + 1;
    std::vector<bool> removed_bits(bound, false);
    for (NodeIndex n : removed) removed_bits[n] = true;
    auto gone = [&](NodeIndex n) { return n < bound && removed_bits[n]; };
    auto names_gone = [&](const SelectionGroup& group) {
        return (group.parent && gone(*group.parent)) ||
               std::any_of(group.nodes.begin(), group.nodes.end(), gone);
    };
    std::optional<CurrentSelection> result;
    for (size_t i = 0; i < selection.levels.size(); ++i) {
        const std::vector<SelectionGroup>& groups = selection.levels[i].groups();
        if (std::none_of(groups.begin(), groups.end(), names_gone)) continue;
        // The whole selection is copied once, on the first level that names a removed node; the
        // levels it never replaces stay shared with `selection`.
        if (!result) result = selection;
        std::vector<SelectionGroup> kept;
        kept.reserve(groups.size());
        for (const SelectionGroup& group : groups) {
            if (group.parent && gone(*group.parent)) continue;
            SelectionGroup& copy = kept.emplace_back(group);
            std::erase_if(copy.nodes, gone);
        }
        SelectionLevel& level = result->levels[i];
        const size_t before = level.node_count();
        level.set_groups(std::move(kept));
        // Only the last level can set chain_started, and only when it actually lost nodes.
        if (i + 1 == selection.levels.size() && level.node_count() < before) {
            result->chain_started = true;
        }
    }
    return result;
}

std::vector<std::string> format_plan_steps(const std::vector<PlanStep>& steps) {
    std::vector<std::string> texts;
    texts.reserve(steps.size());
    for (const auto& step : steps) {
        std::string text = step.operation;
        if (step.detail) {
            text += ' ';
            text += *step.detail;
        }
        text += " (";
        // The actual count is used when recorded, else the estimate.
        text += std::to_string(step.actual_rows ? *step.actual_rows : step.estimated_rows);
        text += " nodes)";
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string explain_plan(const std::vector<PlanStep>& steps) {
    if (steps.empty()) return "No query operations recorded";
    std::string text;
    for (const auto& part : format_plan_steps(steps)) {
        // The separator goes only between parts, never before the first.
        if (!text.empty()) text += " -> ";
        text += part;
    }
    return text;
}

}  // namespace tw
