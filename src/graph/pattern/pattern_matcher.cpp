#include "graph/pattern/pattern_matcher.h"

#include <algorithm>
#include <string>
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
    : graph_(graph), options_(options) {}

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

    for (size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0) {
            const auto& node = std::get<NodePattern>(elements[i]);
            NodeStep step = compile_node(node);
            for (size_t earlier = 0; earlier < node_steps_.size(); ++earlier) {
                if (node.variable && node_steps_[earlier].variable == node.variable) {
                    step.same_as = earlier;
                    break;
                }
            }
            step.trivial = !step.type && step.tests.empty() && !step.bound && !step.gate &&
                           !step.candidates && step.same_as == kNoPosition && !step.impossible;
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
    // What follows position k depends on its node and on the nodes that
    // later positions must reach again (a cycle). Those sit at the anchor or
    // before it, so while the anchor keeps its binding the marks hold. The
    // first position binds each of its candidates once: no dead end to meet
    // again there.
    const uint64_t countdown = graph_.node_slot_count() / kDeadEndsAfterShare + kDeadEndsAfterFew;
    for (size_t k = 1; k + 1 < node_steps_.size(); ++k) {
        NodeStep& step = node_steps_[k];
        step.dead_ends_until_marks = countdown;
        for (size_t later = k + 1; later < node_steps_.size(); ++later) {
            const size_t reached = node_steps_[later].same_as;  // kNoPosition: none
            if (reached >= k) continue;
            if (step.marks_anchor == kNoPosition || reached > step.marks_anchor) {
                step.marks_anchor = reached;
            }
        }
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
bool PatternMatcher::for_each_edge(EdgeStep& step, NodeIndex n, Fn&& fn, size_t target) {
    for (int side = 0; side < 2; ++side) {
        const bool outgoing = side == 0;
        if (step.direction == (outgoing ? EdgeDirection::Incoming : EdgeDirection::Outgoing)) {
            continue;
        }
        if (step.neighbours_suffice) {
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
                    if (!fn(kNoIndex, reached[i])) return false;
                }
                continue;
            }
        }
        uint64_t walked = 0;
        EdgeIndex e = outgoing ? graph_.first_out(n) : graph_.first_in(n);
        for (; e != kNoIndex; e = outgoing ? graph_.next_out(e) : graph_.next_in(e)) {
            ++walked;
            if (!edge_passes(step, e)) continue;
            if (!fn(e, outgoing ? graph_.edge_target(e) : graph_.edge_source(e))) {
                step.walked[side] += walked;
                return false;
            }
        }
        step.walked[side] += walked;
        poll_cancellation(walked + 1);
    }
    return true;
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
    // Worked out once per run rather than at every node of the last hop.
    for (size_t e = 0; e < edge_steps_.size(); ++e) {
        edge_steps_[e].counted_at_once = counts_last_hop_at_once(e);
    }
    for_each_candidate(node_steps_[0], [&](NodeIndex n) {
        nodes_[0] = n;
        return descend(0);
    });
    sink_ = nullptr;
    return emitted_;
}

bool PatternMatcher::counts_last_hop_at_once(size_t edge_position) const {
    return !sink_ && !options_.max_matches && edge_position + 1 == edge_steps_.size() &&
           !edge_steps_[edge_position].hops && node_steps_[edge_position + 1].trivial;
}

bool PatternMatcher::descend(size_t edge_position) {
    if (edge_position == edge_steps_.size()) return emit();
    EdgeStep& step = edge_steps_[edge_position];
    NodeStep& from = node_steps_[edge_position];
    ++from.binds;
    const NodeIndex n = nodes_[edge_position];
    if (!from.dead_end_marks.empty() && marked_dead_end(from, n)) return true;
    const size_t before = emitted_;
    bool more = true;
    if (step.counted_at_once) {
        // Every edge the step admits ends in a match.
        for_each_edge(step, n, [&](EdgeIndex, NodeIndex) {
            ++emitted_;
            return true;
        });
    } else {
        more = step.hops ? variable_length(edge_position) : single_hop(edge_position);
    }
    if (more && emitted_ == before) note_dead_end(from, n);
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

bool PatternMatcher::single_hop(size_t edge_position) {
    EdgeStep& step = edge_steps_[edge_position];
    const NodeIndex from = nodes_[edge_position];
    return for_each_edge(
        step, from,
        [&](EdgeIndex e, NodeIndex reached) {
            if (!accepts(edge_position + 1, reached)) return true;
            nodes_[edge_position + 1] = reached;
            if (step.binds_edge) {
                edges_[edge_position] = {e,       graph_.edge_type(e),   from,
                                         reached, graph_.edge_source(e), graph_.edge_target(e)};
            }
            return descend(edge_position + 1);
        },
        edge_position + 1);
}

// Breadth-first, one level at a time: a level is complete before any of its
// nodes is handed on, so the visited marks serve every walk of the pattern
// in turn. At most one path reaches a node at a given depth, the first one
// found, and nothing is walked beyond the maximum hop count.
bool PatternMatcher::variable_length(size_t edge_position) {
    EdgeStep& step = edge_steps_[edge_position];
    const HopRange hops = *step.hops;
    if (hops.max == 0 || hops.min > hops.max) return true;
    if (marks_.size() < graph_.node_slot_count()) marks_.assign(graph_.node_slot_count(), 0);
    const NodeIndex start = nodes_[edge_position];
    std::vector<WalkEntry>& entries = walks_[edge_position];
    entries.clear();
    entries.push_back({start, kNoIndex, kNoIndex});
    size_t level_begin = 0;
    size_t level_end = 1;
    for (size_t depth = 1; depth <= hops.max && level_begin < level_end; ++depth) {
        if (++stamp_ == 0) {
            std::fill(marks_.begin(), marks_.end(), 0);
            stamp_ = 1;
        }
        for (size_t i = level_begin; i < level_end; ++i) {
            for_each_edge(step, entries[i].node, [&](EdgeIndex e, NodeIndex reached) {
                if (marks_[reached] == stamp_) return true;
                marks_[reached] = stamp_;
                const NameId type = step.type ? *step.type : graph_.edge_type(e);
                entries.push_back({reached, static_cast<uint32_t>(i), type});
                return true;
            });
        }
        level_begin = level_end;
        level_end = entries.size();
        if (depth < hops.min) continue;
        for (size_t i = level_begin; i < level_end; ++i) {
            const NodeIndex reached = entries[i].node;
            if (!accepts(edge_position + 1, reached)) continue;
            std::vector<PathStep>& path = paths_[edge_position];
            path.resize(depth);
            for (uint32_t at = static_cast<uint32_t>(i), k = static_cast<uint32_t>(depth); k > 0;
                 at = entries[at].parent) {
                path[--k] = {entries[at].node, entries[at].connection_type};
            }
            nodes_[edge_position + 1] = reached;
            if (!descend(edge_position + 1)) return false;
        }
    }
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

}  // namespace tw
