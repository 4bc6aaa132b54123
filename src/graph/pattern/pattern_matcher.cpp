#include "graph/pattern/pattern_matcher.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "datatypes/cancellation.h"
#include "graph/store/id_scan.h"
#include "graph/store/type_table.h"

namespace tw {
namespace {

const char kStartMessage[] =
    "Pattern must start with a node in parentheses. Example: (n:Person) or ()";
const char kEdgeAfterNodeMessage[] =
    "Expected edge pattern after node. Use -[:TYPE]-> for outgoing, <-[:TYPE]- for incoming.";
const char kNodeAfterEdgeMissingMessage[] =
    "Edge pattern must be followed by a node pattern. Example: ()-[:KNOWS]->(n:Person)";
const char kNodeAfterEdgeMessage[] =
    "Expected node pattern after edge. Complete the pattern with a node: ()-[:EDGE]->(node)";

// A node step works out its answers for all nodes at once after testing
// this share (1/16) of them one by one: a pass over the type costs about as
// much as that many scattered tests. Read from the type's table, the pass
// costs about a quarter as much.
constexpr uint64_t kBitsAfterShare = 16;
constexpr uint64_t kBitsFromTableAfterShare = 64;
// Walked edges a step gathers before it asks the store whether building the
// contiguous neighbour lists has paid off.
constexpr uint64_t kAskAfterWalking = 4096;
// A position starts to mark its dead ends once it has met as many as this
// share (1/32) of the node slots, and a few more: the marks cost a bit per
// slot, which the walks already done have paid for several times over.
constexpr uint64_t kDeadEndsAfterShare = 32;
constexpr uint64_t kDeadEndsAfterFew = 64;

std::vector<NodeIndex> ascending_unique(std::vector<NodeIndex> nodes) {
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

}  // namespace

PatternMatcher::PatternMatcher(const DirGraph& graph, PatternMatchOptions options)
    : graph_(graph), options_(options), marks_(graph.node_slot_count()) {}

PatternMatcher::PatternMatcher(const DirGraph& graph, const Pattern& pattern,
                               PatternMatchOptions options)
    : PatternMatcher(graph, options) {
    const auto& elements = pattern.elements;
    if (elements.empty()) return;
    if (!std::holds_alternative<NodePattern>(elements[0])) throw PatternShapeError(kStartMessage);
    for (size_t i = 0; i < elements.size(); ++i) {
        const bool node_place = i % 2 == 0;
        if (node_place && !std::holds_alternative<NodePattern>(elements[i])) {
            throw PatternShapeError(kNodeAfterEdgeMessage);
        }
        if (!node_place && !std::holds_alternative<EdgePattern>(elements[i])) {
            throw PatternShapeError(kEdgeAfterNodeMessage);
        }
    }
    if (elements.size() % 2 == 0) throw PatternShapeError(kNodeAfterEdgeMissingMessage);

    // Sized once: a matcher is made per row where rows bind its nodes, and
    // growing each list step by step would cost an allocation per step.
    node_steps_.reserve(elements.size() / 2 + 1);
    edge_steps_.reserve(elements.size() / 2);
    variables_.reserve(elements.size());
    outputs_.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0) {
            const auto& node = std::get<NodePattern>(elements[i]);
            NodeStep step = compile_node(node);
            step.tests_until_bits = kBitsAfterShare;
            if (step.type) {
                const size_t size = graph_.type_node_count(*step.type);
                if (size == 0) step.impossible = true;
                const uint64_t share = table_agreeing_with_type_list(graph_, *step.type)
                                           ? kBitsFromTableAfterShare
                                           : kBitsAfterShare;
                step.tests_until_bits = size / share + kBitsAfterShare;
            } else {
                step.tests_until_bits =
                    graph_.node_slot_count() / kBitsAfterShare + kBitsAfterShare;
            }
            node_steps_.push_back(std::move(step));
            if (node.variable) bind_name(*node.variable, BindingKind::Node, i / 2);
        } else {
            const auto& edge = std::get<EdgePattern>(elements[i]);
            edge_steps_.push_back(compile_edge(edge));
            EdgeStep& step = edge_steps_.back();
            step.binds_edge = edge.variable && !edge.var_length;
            step.neighbours_suffice = step.type && step.tests.empty() && !step.binds_edge;
            if (edge.variable) {
                bind_name(*edge.variable, edge.var_length ? BindingKind::Path : BindingKind::Edge,
                          i / 2);
            } else if (edge.var_length) {
                bind_name("__anon_vlpath_" + std::to_string(i + 1), BindingKind::Path, i / 2);
            }
        }
    }
    plan_walk(choose_start());
    plan_dead_ends();
    nodes_.resize(node_steps_.size(), kNoIndex);
    edges_.resize(edge_steps_.size());
    walks_.resize(edge_steps_.size());
    paths_.resize(edge_steps_.size());
    bindings_.resize(variables_.size());
}

void PatternMatcher::plan_dead_ends() {
    for (const NodeStep& step : node_steps_) impossible_ = impossible_ || step.impossible;
    for (const EdgeStep& step : edge_steps_) impossible_ = impossible_ || step.impossible;
    // What follows the k-th position the walk binds depends on its node and
    // on the nodes bound before it that later hops leave from (the start,
    // once the walk has gone back to the first node) or that later
    // positions must reach again (a cycle). Those were bound at the anchor
    // or before it, so while the anchor keeps its binding the marks hold.
    // The walk's first position binds each of its candidates once: no dead
    // end to meet again there.
    const uint64_t countdown = graph_.node_slot_count() / kDeadEndsAfterShare + kDeadEndsAfterFew;
    // By position, its place in the walk.
    boost::container::small_vector<size_t, kInlineHops + 1> bound_at(node_steps_.size());
    for (size_t k = 0; k < order_.size(); ++k) bound_at[order_[k]] = k;
    for (size_t k = 1; k + 1 < order_.size(); ++k) {
        NodeStep& step = node_steps_[order_[k]];
        step.dead_ends_until_marks = countdown;
        size_t anchor = kNoPosition;  // a place in the walk
        for (size_t later = k + 1; later < order_.size(); ++later) {
            const size_t same_as = node_steps_[order_[later]].same_as;
            const size_t left = bound_at[hops_[later - 1].from];
            for (size_t needed : {left, same_as == kNoPosition ? kNoPosition : bound_at[same_as]}) {
                if (needed >= k) continue;  // kNoPosition: none
                if (anchor == kNoPosition || needed > anchor) anchor = needed;
            }
        }
        step.marks_anchor = anchor == kNoPosition ? kNoPosition : order_[anchor];
    }
}

void PatternMatcher::bind_name(const std::string& name, BindingKind kind, size_t position) {
    auto known = std::find(variables_.begin(), variables_.end(), name);
    if (known == variables_.end()) {
        variables_.push_back(name);
        outputs_.push_back({kind, position});
    } else {
        outputs_[static_cast<size_t>(known - variables_.begin())] = {kind, position};
    }
}

void PatternMatcher::compile_tests(const PropertyMatchers& matchers, std::vector<KeyTest>& tests,
                                   bool& impossible) const {
    for (const auto& [key, matcher] : matchers) {
        auto value = property_matcher_value(matcher, options_.params);
        if (!value) {
            impossible = true;  // an unsupplied parameter matches nothing
            continue;
        }
        // "name" is another word for the title in patterns.
        KeyTest& test = tests.emplace_back();
        test.key = resolve_node_key(graph_, key == "name" ? "title" : key, false);
        test.expected = std::move(*value);
        if (test.key.source == KeySource::Property && !test.key.property) impossible = true;
    }
}

PatternMatcher::NodeStep PatternMatcher::compile_node(const NodePattern& node) const {
    NodeStep step;
    step.variable = node.variable;
    if (node.node_type) {
        step.type = graph_.find_name(*node.node_type);
        if (!step.type) step.impossible = true;
    }
    if (node.properties) compile_tests(*node.properties, step.tests, step.impossible);
    if (node.variable && options_.bound_nodes) {
        auto bound = options_.bound_nodes->find(*node.variable);
        if (bound != options_.bound_nodes->end()) step.bound = bound->second;
    }
    if (node.variable && options_.node_gates) {
        auto gate = options_.node_gates->find(*node.variable);
        if (gate != options_.node_gates->end()) step.gate = &gate->second;
    }
    if (node.variable && options_.node_candidates) {
        auto listed = options_.node_candidates->find(*node.variable);
        if (listed != options_.node_candidates->end()) step.candidates = &listed->second;
    }
    return step;
}

PatternMatcher::EdgeStep PatternMatcher::compile_edge(const EdgePattern& edge) const {
    EdgeStep step;
    step.direction = edge.direction;
    step.hops = edge.var_length;
    if (edge.connection_type) {
        step.type = graph_.find_name(*edge.connection_type);
        if (!step.type) step.impossible = true;
    }
    if (edge.properties) {
        step.tests = EdgePropertyTests(graph_, *edge.properties, options_.params);
        step.impossible = step.impossible || step.tests.impossible();
    }
    return step;
}

// ---------------------------------------------------------------------------
// Node tests and candidates

inline bool PatternMatcher::cell_passes(const KeyTest& test, const Value& cell) const {
    if (cell.is_absent()) return false;
    return test.key.source == KeySource::Id ? same_id_value(cell, *test.found_id)
                                            : cell.eq(test.expected);
}

const Value* PatternMatcher::aim_test(KeyTest& test, uint32_t t) const {
    if (test.key.source != KeySource::Id) {
        test.cached_table = t;
        test.cached_column = key_column(graph_, t, test.key);
        return test.cached_column;
    }
    // Which node the id finds depends on every id of the type (7.0 finds
    // a node stored as 7.0 before one stored as 7), so the lookup decides,
    // once per type met.
    if (test.finds == kNoIndex) {
        test.finds = static_cast<uint32_t>(id_finds_.size());
        id_finds_.emplace_back(graph_.node_table_count());
    }
    std::optional<const Value*>& found = id_finds_[test.finds][t];
    if (!found) {
        const auto n = graph_.get_node_by_id(graph_.node_table(t).type_name, test.expected);
        found = n ? &graph_.node_id(*n) : nullptr;
    }
    return aim_id_test(test, t, *found);
}

const Value* PatternMatcher::aim_id_test(KeyTest& test, uint32_t t, const Value* found) const {
    test.cached_table = t;
    test.cached_column = found ? key_column(graph_, t, test.key) : nullptr;
    test.found_id = found;
    return test.cached_column;
}

bool PatternMatcher::passes_tests(NodeStep& step, NodeIndex n) {
    if (!graph_.is_live(n)) return false;
    if (step.type && graph_.node_type(n) != *step.type) return false;
    if (step.tests.empty() && !step.gate) return true;
    const uint32_t table = graph_.node_table_index(n);
    const uint32_t row = graph_.node_row(n);
    if (step.gate && !(*step.gate)(table, row)) return false;
    for (KeyTest& test : step.tests) {
        if (test.cached_table != table) aim_test(test, table);
        if (!test.cached_column || !cell_passes(test, test.cached_column[row])) return false;
    }
    return true;
}

std::optional<std::vector<const Value*>> PatternMatcher::test_columns(NodeStep& step,
                                                                      uint32_t t) const {
    std::vector<const Value*> columns;
    for (KeyTest& test : step.tests) {
        columns.push_back(aim_test(test, t));
        if (!columns.back()) return std::nullopt;
    }
    return columns;
}

bool PatternMatcher::row_passes(const NodeStep& step, uint32_t t,
                                const std::vector<const Value*>& columns, uint32_t r) const {
    for (size_t k = 0; k < columns.size(); ++k) {
        if (!cell_passes(step.tests[k], columns[k][r])) return false;
    }
    return !step.gate || (*step.gate)(t, r);
}

template <class Fn>
bool PatternMatcher::scan_table(NodeStep& step, uint32_t t, Fn&& fn) {
    const auto columns = test_columns(step, t);
    if (!columns) return true;
    const std::vector<NodeIndex> nodes = ascending_nodes_of_rows(
        graph_.node_table(t), [&](uint32_t r) { return row_passes(step, t, *columns, r); });
    for (NodeIndex n : nodes) {
        if (!fn(n)) return false;
    }
    return true;
}

bool PatternMatcher::listed(const NodeStep& step, NodeIndex n) {
    return !step.candidates ||
           std::binary_search(step.candidates->begin(), step.candidates->end(), n);
}

// For nodes reached over an edge, which are live.
bool PatternMatcher::accepts(size_t position, NodeIndex n) {
    NodeStep& step = node_steps_[position];
    if (step.trivial) return true;
    if (step.bound && n != *step.bound) return false;
    if (!listed(step, n)) return false;
    if (step.same_as != kNoPosition && n != nodes_[step.same_as]) return false;
    if (!step.type && step.tests.empty() && !step.gate) return true;
    if (!step.pass_bits.empty()) return step.pass_bits[n / 64] >> (n % 64) & 1;
    if (--step.tests_until_bits == 0) {
        build_pass_bits(step);
        return step.pass_bits[n / 64] >> (n % 64) & 1;
    }
    return passes_tests(step, n);
}

void PatternMatcher::build_pass_bits(NodeStep& step) {
    std::vector<uint64_t> bits(graph_.node_slot_count() / 64 + 1, 0);
    // Without a bound node the candidates are exactly the nodes that pass.
    std::optional<NodeIndex> bound = std::exchange(step.bound, std::nullopt);
    const auto mark = [&](NodeIndex n) {
        bits[n / 64] |= uint64_t(1) << (n % 64);
        return true;
    };
    // Every node of the type is tested: its table serves best, in any order.
    const std::optional<uint32_t> table = step.type && !step.impossible
                                              ? table_agreeing_with_type_list(graph_, *step.type)
                                              : std::nullopt;
    if (table) {
        if (const auto columns = test_columns(step, *table)) {
            for_each_kept_row(
                graph_.node_table(*table),
                [&](uint32_t r) { return row_passes(step, *table, *columns, r); }, mark);
        }
    } else {
        for_each_candidate(step, mark);
    }
    step.bound = bound;
    step.pass_bits = std::move(bits);
}

template <class Fn>
bool PatternMatcher::for_each_candidate(NodeStep& step, Fn&& fn) {
    if (step.impossible) return true;
    // Every candidate tried counts as work: the scan is repeated once per
    // row of an enclosing match, also when it accepts none of them.
    const auto visit = [&](const std::vector<NodeIndex>& nodes) {
        return for_each_index_counted(nodes.size(), [&](uint64_t i) {
            const NodeIndex n = nodes[i];
            return !passes_tests(step, n) || fn(n);
        });
    };
    if (step.bound) return !listed(step, *step.bound) || visit({*step.bound});
    if (step.candidates) return visit(*step.candidates);
    if (!step.type) {
        // Ids are unique within a type: the id lookup of each type finds
        // the one node there that an id test can accept.
        for (const KeyTest& test : step.tests) {
            if (test.key.source != KeySource::Id) continue;
            std::vector<NodeIndex> found;
            for (uint32_t t = 0; t < graph_.node_table_count(); ++t) {
                const NameId type = graph_.node_table(t).type_name;
                if (const auto hit = graph_.get_node_by_id(type, test.expected))
                    found.push_back(*hit);
            }
            return visit(ascending_unique(std::move(found)));
        }
        return for_each_index_counted(graph_.node_slot_count(), [&](uint64_t i) {
            const auto n = static_cast<NodeIndex>(i);
            return !passes_tests(step, n) || fn(n);
        });
    }
    // Ids are unique within a type, so the id lookup (through the type's id
    // index, built on first need) finds the one node an id test can accept. Titles never go through
    // an index: a property index on a property called title, name or id does not hold the node's
    // own title or id.
    for (KeyTest& test : step.tests) {
        if (test.key.source != KeySource::Id) continue;
        auto hit = graph_.get_node_by_id(*step.type, test.expected);
        if (!hit) return true;
        // The node found is the one the test wants in its type: aimed at it,
        // the test needs no lookup of its own.
        aim_id_test(test, graph_.node_table_index(*hit), &graph_.node_id(*hit));
        return visit({*hit});
    }
    const std::vector<NodeIndex>* smallest = nullptr;
    bool indexed = false;
    for (const KeyTest& test : step.tests) {
        if (test.key.source != KeySource::Property) continue;
        if (!graph_.has_index(*step.type, *test.key.property)) continue;
        indexed = true;
        const auto* hits = graph_.lookup_by_index(*step.type, *test.key.property, test.expected);
        if (!hits) return true;
        if (!smallest || hits->size() < smallest->size()) smallest = hits;
    }
    // Index lists and type lists keep insertion order; sorting keeps the
    // match order the same whichever source served.
    if (indexed) return visit(ascending_unique(*smallest));
    // Tests read the columns in row order from the table; a limited match
    // walks the list, where it may stop early.
    if ((!step.tests.empty() || step.gate) && !options_.max_matches && !options_.few_wanted) {
        if (auto table = table_agreeing_with_type_list(graph_, *step.type)) {
            return scan_table(step, *table, fn);
        }
    }
    const std::vector<NodeIndex>& list = graph_.nodes_of_type(*step.type);
    if (graph_.type_list_ascending(*step.type)) return visit(list);
    return visit(ascending_unique(list));
}

std::vector<NodeIndex> PatternMatcher::find_node_candidates(const DirGraph& graph,
                                                            const NodePattern& node,
                                                            const PatternMatchOptions& options) {
    PatternMatcher matcher(graph, options);
    NodeStep step = matcher.compile_node(node);
    std::vector<NodeIndex> found;
    matcher.for_each_candidate(step, [&](NodeIndex n) {
        found.push_back(n);
        return true;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Edges

bool PatternMatcher::edge_passes(const EdgeStep& step, EdgeIndex e) const {
    if (step.type && graph_.edge_type(e) != *step.type) return false;
    return step.tests.passes(graph_, e);
}

void PatternMatcher::prefetch_test(size_t position, NodeIndex n, int stage) {
    NodeStep& step = node_steps_[position];
    if (step.trivial || !step.pass_bits.empty()) return;
    if (stage == 0) {
        graph_.prefetch_node(n);
        return;
    }
    if (step.tests.empty()) return;
    KeyTest& test = step.tests.front();
    const uint32_t table = graph_.node_table_index(n);
    if (test.cached_table != table || !test.cached_column) return;
    const Value& cell = test.cached_column[graph_.node_row(n)];
    if (stage == 1) {
        __builtin_prefetch(&cell);
    } else {
        cell.prefetch_payload();
    }
}

// `target`: the node position that tests each node reached, whose reads are
// started ahead when the neighbours come from a contiguous list. The edges
// walked count as work for cancellation, a side at a time: ends the pattern
// rejects make no match that would count them.
template <class Fn>
bool PatternMatcher::for_each_edge(EdgeStep& step, NodeIndex n, EdgeDirection direction,
                                   bool snapshots, Fn&& fn, size_t target) {
    for (int side = 0; side < 2; ++side) {
        const bool outgoing = side == 0;
        if (direction == (outgoing ? EdgeDirection::Incoming : EdgeDirection::Outgoing)) continue;
        const uint64_t side_place = uint64_t(side) << 32;
        if (snapshots && step.neighbours_suffice) {
            auto& snapshot = step.snapshots[side];
            // Asked at once for a snapshot that exists already, then again
            // whenever enough walking has gathered.
            if (!snapshot && (step.walked[side] == 0 || step.walked[side] >= kAskAfterWalking)) {
                snapshot = graph_.adjacency_if_worth_it(*step.type, outgoing, step.walked[side]);
                step.walked[side] = 1;
            }
            if (snapshot) {
                const auto reached = snapshot->neighbours(n);
                const size_t size = reached.size();
                poll_cancellation(size + 1);
                for (size_t i = 0; i < size; ++i) {
                    if (target != kNoPosition) {
                        if (i + 12 < size) prefetch_test(target, reached[i + 12], 0);
                        if (i + 6 < size) prefetch_test(target, reached[i + 6], 1);
                        if (i + 2 < size) prefetch_test(target, reached[i + 2], 2);
                    }
                    if (!fn(kNoIndex, reached[i], side_place | i)) return false;
                }
                continue;
            }
        }
        uint64_t walked = 0;
        uint64_t passed = 0;
        EdgeIndex e = outgoing ? graph_.first_out(n) : graph_.first_in(n);
        for (; e != kNoIndex; e = outgoing ? graph_.next_out(e) : graph_.next_in(e)) {
            ++walked;
            if (!edge_passes(step, e)) continue;
            if (!fn(e, outgoing ? graph_.edge_target(e) : graph_.edge_source(e),
                    side_place | passed++)) {
                step.walked[side] += walked;
                return false;
            }
        }
        step.walked[side] += walked;
        poll_cancellation(walked + 1);
    }
    return true;
}

// Breadth-first, one level at a time: a level is complete before any of its
// nodes is handed on, so the visited marks serve every walk of the pattern
// in turn.
template <class Admit, class Level>
bool PatternMatcher::walk_levels(EdgeStep& step, EdgeDirection direction, size_t max,
                                 std::vector<WalkEntry>& entries, Admit&& admit, Level&& level) {
    size_t level_begin = 0;
    size_t level_end = entries.size();
    for (size_t depth = 1; depth <= max && level_begin < level_end; ++depth) {
        marks_.next_level();
        for (size_t i = level_begin; i < level_end; ++i) {
            for_each_edge(step, entries[i].node, direction, true,
                          [&](EdgeIndex e, NodeIndex reached, uint64_t) {
                              if (!admit(reached, depth) || !marks_.mark(reached)) return true;
                              const NameId type = step.type ? *step.type : graph_.edge_type(e);
                              entries.push_back({reached, static_cast<uint32_t>(i), type});
                              return true;
                          });
        }
        level_begin = level_end;
        level_end = entries.size();
        if (!level(depth, level_begin, level_end)) return false;
    }
    return true;
}

void PatternMatcher::trace_path(const std::vector<WalkEntry>& entries, size_t i, size_t depth,
                                PathStep* path) {
    for (auto at = static_cast<uint32_t>(i), k = static_cast<uint32_t>(depth); k > 0;
         at = entries[at].parent) {
        path[--k] = {entries[at].node, entries[at].connection_type};
    }
}

// ---------------------------------------------------------------------------
// Matching

size_t PatternMatcher::run(const PatternMatchSink& sink) {
    return match_all(&sink);
}

size_t PatternMatcher::count() {
    return match_all(nullptr);
}

size_t PatternMatcher::match_all(const PatternMatchSink* sink) {
    emitted_ = 0;
    if (node_steps_.empty() || impossible_ || options_.max_matches == size_t{0}) return 0;
    sink_ = sink;
    // A count needs no order: only matches handed to a sink are held.
    const size_t start = order_.front();
    holding_ = sink && start != 0;
    if (holding_) {
        held_.clear(node_steps_.size(), edge_steps_.size());
        held_steps_.clear();
        ranks_.assign(edge_steps_.size(), 0);
    }
    // Worked out once per run rather than at every node of the last hop.
    for (size_t h = 0; h < hops_.size(); ++h) {
        Hop& hop = hops_[h];
        hop.counted_at_once = counts_last_hop_at_once(h);
        hop.needs_edges = holding_ && hop.backward && !edge_steps_[hop.edge].hops;
    }
    for_each_candidate(node_steps_[start], [&](NodeIndex n) {
        nodes_[start] = n;
        return descend(0);
    });
    if (holding_) hand_out_held();
    holding_ = false;
    sink_ = nullptr;
    return emitted_;
}

bool PatternMatcher::counts_last_hop_at_once(size_t h) const {
    const Hop& hop = hops_[h];
    return !sink_ && !options_.max_matches && h + 1 == hops_.size() &&
           !edge_steps_[hop.edge].hops && node_steps_[hop.to].trivial;
}

bool PatternMatcher::descend(size_t h) {
    if (h == hops_.size()) return complete();
    const size_t position = order_[h];  // bound last
    NodeStep& latest = node_steps_[position];
    ++latest.binds;
    const NodeIndex n = nodes_[position];
    if (!latest.dead_end_marks.empty() && marked_dead_end(latest, n)) return true;
    const size_t before = emitted_;
    bool more = true;
    const Hop& hop = hops_[h];
    EdgeStep& step = edge_steps_[hop.edge];
    if (hop.counted_at_once) {
        // Every edge the step admits ends in a match.
        for_each_edge(step, nodes_[hop.from], hop.direction, true,
                      [&](EdgeIndex, NodeIndex, uint64_t) {
                          ++emitted_;
                          return true;
                      });
    } else {
        more = step.hops  ? variable_length(h)
               : holding_ ? single_hop<true>(h)
                          : single_hop<false>(h);
    }
    if (more && emitted_ == before) note_dead_end(latest, n);
    return more;
}

// A node from which the rest of the pattern matched nothing will match
// nothing again at this position: later partial matches that reach it stop
// there, so the walk follows only what can still complete.
void PatternMatcher::note_dead_end(NodeStep& step, NodeIndex n) {
    if (step.dead_end_marks.empty()) {
        if (step.dead_ends_until_marks == 0 || --step.dead_ends_until_marks != 0) return;
        step.dead_end_marks.assign(graph_.node_slot_count() / 64 + 1, 0);
    }
    if (step.marks_anchor != kNoPosition) {
        drop_stale_marks(step);
        step.marked.push_back(n);
    }
    step.dead_end_marks[n / 64] |= uint64_t(1) << (n % 64);
}

bool PatternMatcher::marked_dead_end(NodeStep& step, NodeIndex n) {
    if (step.marks_anchor != kNoPosition) drop_stale_marks(step);
    return step.dead_end_marks[n / 64] >> (n % 64) & 1;
}

void PatternMatcher::drop_stale_marks(NodeStep& step) {
    const uint64_t binds = node_steps_[step.marks_anchor].binds;
    if (step.anchor_binds == binds) return;
    step.anchor_binds = binds;
    for (NodeIndex n : step.marked) step.dead_end_marks[n / 64] = 0;
    step.marked.clear();
}

EdgeBinding PatternMatcher::edge_binding(size_t edge_position, EdgeIndex e) const {
    return {e,
            graph_.edge_type(e),
            nodes_[edge_position],
            nodes_[edge_position + 1],
            graph_.edge_source(e),
            graph_.edge_target(e)};
}

template <bool kHolding>
bool PatternMatcher::single_hop(size_t h) {
    const Hop& hop = hops_[h];
    // Copied: the hop's fields would be read again for every edge.
    const size_t edge = hop.edge;
    const size_t to = hop.to;
    EdgeStep& step = edge_steps_[edge];
    return for_each_edge(
        step, nodes_[hop.from], hop.direction, !hop.needs_edges,
        [&, edge, to](EdgeIndex e, NodeIndex reached, uint64_t place) {
            if (!accepts(to, reached)) return true;
            nodes_[to] = reached;
            if (step.binds_edge) edges_[edge] = edge_binding(edge, e);
            if constexpr (kHolding) {
                edges_[edge].edge = e;
                ranks_[edge] = place;
            }
            return descend(h + 1);
        },
        to);
}

// At most one path reaches a node at a given depth, the first one found,
// and nothing is walked beyond the maximum hop count.
bool PatternMatcher::variable_length(size_t h) {
    const Hop& hop = hops_[h];
    EdgeStep& step = edge_steps_[hop.edge];
    const HopRange hops = *step.hops;
    if (hops.max == 0 || hops.min > hops.max) return true;
    std::vector<WalkEntry>& entries = walks_[hop.edge];
    entries.clear();
    entries.push_back({nodes_[hop.from], kNoIndex, kNoIndex});
    const auto any = [](NodeIndex, size_t) { return true; };
    return walk_levels(step, hop.direction, hops.max, entries, any,
                       [&](size_t depth, size_t begin, size_t end) {
                           if (depth < hops.min) return true;
                           for (size_t i = begin; i < end; ++i) {
                               const NodeIndex reached = entries[i].node;
                               if (!accepts(hop.to, reached)) continue;
                               // A walk against the arrow finds another path
                               // than the one from its written source: that
                               // one is traced once the matches are held.
                               if (hop.backward) {
                                   if (holding_) ranks_[hop.edge] = depth;
                               } else {
                                   std::vector<PathStep>& path = paths_[hop.edge];
                                   path.resize(depth);
                                   trace_path(entries, i, depth, path.data());
                                   if (holding_) ranks_[hop.edge] = i;
                               }
                               nodes_[hop.to] = reached;
                               if (!descend(h + 1)) return false;
                           }
                           return true;
                       });
}

bool PatternMatcher::complete() {
    if (!holding_) return emit();
    hold();
    ++emitted_;
    return true;
}

bool PatternMatcher::emit() {
    if (!sink_) {
        ++emitted_;
        return !(options_.max_matches && emitted_ >= *options_.max_matches);
    }
    for (size_t v = 0; v < outputs_.size(); ++v) {
        const Output& out = outputs_[v];
        MatchBinding& binding = bindings_[v];
        binding.kind = out.kind;
        switch (out.kind) {
            case BindingKind::Node:
                binding.node = nodes_[out.position];
                break;
            case BindingKind::Edge:
                binding.edge = edges_[out.position];
                break;
            case BindingKind::Path:
                binding.path = {nodes_[out.position], nodes_[out.position + 1],
                                paths_[out.position]};
                break;
        }
    }
    ++emitted_;
    const bool more = (*sink_)(PatternMatch{variables_, bindings_});
    return more && !(options_.max_matches && emitted_ >= *options_.max_matches);
}

// ---------------------------------------------------------------------------
// Holding the matches of a walk from a later position

void PatternMatcher::hold() {
    const size_t match = held_.add(nodes_);
    const size_t start = order_.front();
    for (size_t i = 0; i < edge_steps_.size(); ++i) {
        HeldHop& hop = held_.hop(match, i);
        if (!edge_steps_[i].hops) {
            hop.edge_or_hops = edges_[i].edge;
            hop.rank = ranks_[i];
        } else if (i < start) {
            hop.edge_or_hops = static_cast<uint32_t>(ranks_[i]);  // ranked and traced later
        } else {
            hop.rank = ranks_[i];
            hop.edge_or_hops = static_cast<uint32_t>(paths_[i].size());
            hop.path_begin = held_steps_.size();
            held_steps_.insert(held_steps_.end(), paths_[i].begin(), paths_[i].end());
        }
    }
}

bool PatternMatcher::hand_out_held() {
    for (size_t i = 0; i < order_.front(); ++i) {
        if (edge_steps_[i].hops) {
            rank_backward_walks(i);
        } else {
            rank_backward_edges(i);
        }
    }
    emitted_ = 0;
    for (const size_t match : held_.in_walk_order()) {
        const auto nodes = held_.nodes(match);
        std::copy(nodes.begin(), nodes.end(), nodes_.begin());
        for (size_t i = 0; i < edge_steps_.size(); ++i) {
            const HeldHop& hop = held_.hop(match, i);
            if (edge_steps_[i].hops) {
                const auto steps = held_steps_.begin() + static_cast<ptrdiff_t>(hop.path_begin);
                paths_[i].assign(steps, steps + hop.edge_or_hops);
            } else if (edge_steps_[i].binds_edge) {
                edges_[i] = edge_binding(i, hop.edge_or_hops);
            }
        }
        if (!emit()) return false;
    }
    return true;
}

// The walk came over each edge from its far end, on the other side of the
// near node's lists than the one it walked.
void PatternMatcher::rank_backward_edges(size_t edge_position) {
    const auto near_side = [&](const HeldHop& hop) { return uint64_t(1 - (hop.rank >> 32)); };
    if (graph_.lists_follow_edge_index()) {
        // Every list runs in descending edge index.
        for (size_t m = 0; m < held_.size(); ++m) {
            HeldHop& hop = held_.hop(m, edge_position);
            hop.rank = near_side(hop) << 32 | (kNoIndex - hop.edge_or_hops);
        }
        return;
    }
    // Otherwise each near node's list is walked once, for the places of
    // all its held edges.
    struct Wanted {
        NodeIndex near;
        uint64_t side;
        size_t match;
    };
    std::vector<Wanted> wanted;
    for (size_t m = 0; m < held_.size(); ++m) {
        wanted.push_back(
            {held_.nodes(m)[edge_position], near_side(held_.hop(m, edge_position)), m});
    }
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
        return std::tie(a.near, a.side) < std::tie(b.near, b.side);
    });
    HashMap<EdgeIndex, uint32_t> places;
    for (size_t begin = 0, end = 0; begin < wanted.size(); begin = end) {
        const NodeIndex near = wanted[begin].near;
        const uint64_t side = wanted[begin].side;
        for (end = begin;
             end < wanted.size() && wanted[end].near == near && wanted[end].side == side; ++end) {
        }
        places.clear();
        const bool outgoing = side == 0;
        uint32_t place = 0;
        for (EdgeIndex e = outgoing ? graph_.first_out(near) : graph_.first_in(near); e != kNoIndex;
             e = outgoing ? graph_.next_out(e) : graph_.next_in(e)) {
            places.emplace(e, place++);
        }
        poll_cancellation(place + 1);
        for (size_t w = begin; w < end; ++w) {
            HeldHop& hop = held_.hop(wanted[w].match, edge_position);
            hop.rank = side << 32 | places.at(hop.edge_or_hops);
        }
    }
}

// Each near node's walk is run as the walk from the first node runs it, but
// only through nodes from which a held far end is still in reach: the
// levels keep their order and every node its first path, so the paths and
// places of the held ends are those of the whole walk.
void PatternMatcher::rank_backward_walks(size_t edge_position) {
    EdgeStep& step = edge_steps_[edge_position];
    const HopRange range = *step.hops;
    struct Wanted {
        NodeIndex near;
        NodeIndex far;
        uint32_t hops;
        size_t match;
    };
    std::vector<Wanted> wanted;
    std::vector<WalkEntry> entries;
    // Hops to the nearest held far end, walked back from all of them at once.
    HashMap<NodeIndex, size_t> distance;
    for (size_t m = 0; m < held_.size(); ++m) {
        const auto nodes = held_.nodes(m);
        const NodeIndex far = nodes[edge_position + 1];
        wanted.push_back({nodes[edge_position], far, held_.hop(m, edge_position).edge_or_hops, m});
        if (distance.emplace(far, 0).second) entries.push_back({far, kNoIndex, kNoIndex});
    }
    walk_levels(
        step, reversed(step.direction), range.max, entries,
        [&](NodeIndex n, size_t depth) { return distance.emplace(n, depth).second; },
        [](size_t, size_t, size_t) { return true; });
    const auto in_reach = [&](NodeIndex n, size_t depth) {
        const auto found = distance.find(n);
        return found != distance.end() && depth + found->second <= range.max;
    };

    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
        return std::tie(a.near, a.far, a.hops) < std::tie(b.near, b.far, b.hops);
    });
    const auto end_key = [](NodeIndex far, size_t hops) { return uint64_t(far) << 32 | hops; };
    HashMap<uint64_t, std::pair<size_t, size_t>> ends;  // (far, hops) -> range of `wanted`
    for (size_t begin = 0, end = 0; begin < wanted.size(); begin = end) {
        const NodeIndex near = wanted[begin].near;
        ends.clear();
        for (end = begin; end < wanted.size() && wanted[end].near == near; ++end) {
            const Wanted& w = wanted[end];
            auto [at, added] = ends.try_emplace(end_key(w.far, w.hops), end, end + 1);
            if (!added) at->second.second = end + 1;
        }
        entries.clear();
        entries.push_back({near, kNoIndex, kNoIndex});
        walk_levels(step, step.direction, range.max, entries, in_reach,
                    [&](size_t depth, size_t level_begin, size_t level_end) {
                        if (depth < range.min) return true;
                        for (size_t i = level_begin; i < level_end; ++i) {
                            const auto found = ends.find(end_key(entries[i].node, depth));
                            if (found == ends.end()) continue;
                            const size_t path_begin = held_steps_.size();
                            held_steps_.resize(path_begin + depth);
                            trace_path(entries, i, depth, held_steps_.data() + path_begin);
                            for (size_t w = found->second.first; w < found->second.second; ++w) {
                                HeldHop& hop = held_.hop(wanted[w].match, edge_position);
                                hop.rank = i;
                                hop.path_begin = path_begin;
                            }
                        }
                        return true;
                    });
    }
}

}  // namespace tw
