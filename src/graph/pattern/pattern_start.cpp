// Where a pattern's walk starts: at the node with clearly the fewest
// candidates, wherever it is written, so that a pattern costs the same
// whichever end names the node it is about.
#include <algorithm>

#include "graph/pattern/pattern_matcher.h"

namespace tw {
namespace {

// A start elsewhere than at the first node must offer this many times fewer
// candidates: its matches are held and ordered, and a near tie gains
// nothing to pay for that.
constexpr size_t kClearlyFewer = 8;

}  // namespace

// As many as for_each_candidate would try, from the same source.
size_t PatternMatcher::start_estimate(const NodeStep& step) const {
    if (step.impossible) return 0;
    if (step.bound) return 1;
    if (step.candidates) return step.candidates->size();
    const bool id_test = std::any_of(step.tests.begin(), step.tests.end(), [](const KeyTest& test) {
        return test.key.source == KeySource::Id;
    });
    if (!step.type) return id_test ? graph_.node_table_count() : graph_.node_count();
    if (id_test) return 1;
    size_t fewest = graph_.type_node_count(*step.type);
    for (const KeyTest& test : step.tests) {
        if (test.key.source != KeySource::Property) continue;
        if (!graph_.has_index(*step.type, *test.key.property)) continue;
        const auto* hits = graph_.lookup_by_index(*step.type, *test.key.property, test.expected);
        fewest = std::min(fewest, hits ? hits->size() : 0);
    }
    return fewest;
}

size_t PatternMatcher::choose_start() const {
    if (node_steps_.size() < 2) return 0;
    for (const NodeStep& step : node_steps_) {
        if (step.impossible) return 0;  // nothing is walked
    }
    const size_t first = start_estimate(node_steps_[0]);
    if (first < kClearlyFewer) return 0;
    size_t start = 0;
    size_t fewest = first;
    for (size_t p = 1; p < node_steps_.size(); ++p) {
        const size_t estimate = start_estimate(node_steps_[p]);
        if (estimate < fewest) {
            start = p;
            fewest = estimate;
        }
    }
    return fewest * kClearlyFewer < first ? start : 0;
}

void PatternMatcher::plan_walk(size_t start) {
    order_.clear();
    hops_.clear();
    if (node_steps_.empty()) return;
    order_.push_back(start);
    for (size_t p = start; p-- > 0;) {
        hops_.push_back({p, p + 1, p, true, reversed(edge_steps_[p].direction)});
        order_.push_back(p);
    }
    for (size_t p = start; p + 1 < node_steps_.size(); ++p) {
        hops_.push_back({p, p, p + 1, false, edge_steps_[p].direction});
        order_.push_back(p + 1);
    }
    // A variable's first position in the walk binds it; the others must
    // reach the same node.
    for (size_t j = 0; j < order_.size(); ++j) {
        NodeStep& step = node_steps_[order_[j]];
        step.same_as = kNoPosition;
        for (size_t earlier = 0; earlier < j && step.variable; ++earlier) {
            if (node_steps_[order_[earlier]].variable == step.variable) {
                step.same_as = order_[earlier];
                break;
            }
        }
        step.trivial = !step.type && step.tests.empty() && !step.bound && !step.gate &&
                       !step.candidates && step.same_as == kNoPosition && !step.impossible;
    }
}

}  // namespace tw
