#include "graph/query/selection.h"

namespace tw {

void SelectionLevel::add_selection(std::optional<NodeIndex> parent, std::vector<NodeIndex> nodes) {
    const uint64_t key = key_of(parent);
    auto found = positions_.find(key);
    if (found != positions_.end()) {
        groups_[found->second].nodes = std::move(nodes);
        return;
    }
    positions_.emplace(key, groups_.size());
    groups_.push_back(SelectionGroup{parent, std::move(nodes)});
}

const std::vector<NodeIndex>* SelectionLevel::find_group(std::optional<NodeIndex> parent) const {
    auto found = positions_.find(key_of(parent));
    return found == positions_.end() ? nullptr : &groups_[found->second].nodes;
}

void SelectionLevel::set_groups(std::vector<SelectionGroup> groups) {
    groups_ = std::move(groups);
    rebuild_positions();
}

void SelectionLevel::clear_groups() {
    groups_.clear();
    positions_.clear();
}

void SelectionLevel::remove_empty_groups() {
    const size_t before = groups_.size();
    std::erase_if(groups_, [](const SelectionGroup& g) { return g.nodes.empty(); });
    if (groups_.size() != before) rebuild_positions();
}

void SelectionLevel::rebuild_positions() {
    positions_.clear();
    positions_.reserve(groups_.size());
    for (size_t i = 0; i < groups_.size(); ++i) positions_.emplace(key_of(groups_[i].parent), i);
}

size_t SelectionLevel::node_count() const noexcept {
    size_t total = 0;
    for (const auto& g : groups_) total += g.nodes.size();
    return total;
}

std::vector<NodeIndex> SelectionLevel::get_all_nodes() const {
    std::vector<NodeIndex> all;
    all.reserve(node_count());
    for (const auto& g : groups_) all.insert(all.end(), g.nodes.begin(), g.nodes.end());
    return all;
}

void CurrentSelection::clear() {
    levels.clear();
    execution_plan.clear();
    chain_started = false;
    version = 0;
    levels.emplace_back();
}

std::vector<SelectionGroup> CurrentSelection::get_level_groups(
    std::optional<size_t> level_index) const {
    const size_t index = level_index ? *level_index : (levels.empty() ? 0 : levels.size() - 1);
    if (index >= levels.size()) return {};
    return levels[index].groups();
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
        if (!text.empty()) text += " -> ";
        text += part;
    }
    return text;
}

}  // namespace tw
