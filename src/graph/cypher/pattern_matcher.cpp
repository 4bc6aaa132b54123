/*
 * Compiles a pattern of alternating node and edge elements into node steps and edge steps, then
 * finds every assignment of graph nodes and edges that satisfies them. run lists candidates for
 * the first node, descend walks the edge steps depth-first using single_hop or the breadth-first
 * variable_length, and emit copies the current assignment into per-variable bindings for the sink.
 * nodes_, edges_, walks_ and paths_ are indexed by step position and overwritten as the search
 * backtracks. A false return from the sink, or reaching max_matches, unwinds the whole search.
 */
#include "graph/cypher/pattern_matcher.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tw {
namespace {

const char kStartMessage[] = "Pattern must start with a node in parentheses. Example: (n:Person) or ()";
const char kEdgeAfterNodeMessage[] =
    "Expected edge pattern after node. Use -[:TYPE]-> for outgoing, <-[:TYPE]- for incoming.";
const char kNodeAfterEdgeMissingMessage[] =
    "Edge pattern must be followed by a node pattern. Example: ()-[:KNOWS]->(n:Person)";
const char kNodeAfterEdgeMessage[] =
    "Expected node pattern after edge. Complete the pattern with a node: ()-[:EDGE]->(node)";

// True when no element is less than or equal to the one before it, so a list that is already
// sorted with no repeats can be visited without a copy.
bool strictly_ascending(const std::vector<NodeIndex>& nodes) {
    return std::adjacent_find(nodes.begin(), nodes.end(),
                              [](NodeIndex a, NodeIndex b) { return a >= b; }) == nodes.end();
}

// Sorts the copy and drops repeats, so {7, 2, 7} becomes {2, 7}.
std::vector<NodeIndex> ascending_unique(std::vector<NodeIndex> nodes) {
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

}  // namespace

PatternMatcher::PatternMatcher(const DirGraph& graph, PatternMatchOptions options)
    : graph_(graph), options_(options) {}

// Element i maps to step i / 2: in (a)-[r]->(b), element 2 is node step 1 and element 1 is edge
// step 0. The shape checks finish before any step is compiled. An empty pattern leaves no steps,
// and run then reports zero matches.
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
    // An even length means the pattern ends on an edge, as in (a)-[r]->.
    if (elements.size() % 2 == 0) throw PatternShapeError(kNodeAfterEdgeMissingMessage);

    for (size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0) {
            const auto& node = std::get<NodePattern>(elements[i]);
            NodeStep step = compile_node(node);
            // A repeated node name links this step to the first earlier step with that name, so
            // (a)-->(b)-->(a) requires step 2 to hold the same node as step 0.
            for (size_t earlier = 0; earlier < node_steps_.size(); ++earlier) {
                if (node.variable && node_steps_[earlier].variable == node.variable) {
                    step.same_as = earlier;
                    break;
                }
            }
            node_steps_.push_back(std::move(step));
            if (node.variable) bind_name(*node.variable, BindingKind::Node, i / 2);
        } else {
            const auto& edge = std::get<EdgePattern>(elements[i]);
            edge_steps_.push_back(compile_edge(edge));
            if (edge.variable) {
                // A named variable-length edge is bound as a path, not as an edge.
                bind_name(*edge.variable, edge.var_length ? BindingKind::Path : BindingKind::Edge,
                          i / 2);
            } else if (edge.var_length) {
                // An unnamed variable-length edge still gets a path binding, under a generated
                // name built from its element index plus one.
                bind_name("__anon_vlpath_" + std::to_string(i + 1), BindingKind::Path, i / 2);
            }
        }
    }
    // Sized once here and reused for every match; nodes_ starts out as kNoIndex.
    nodes_.resize(node_steps_.size(), kNoIndex);
    edges_.resize(edge_steps_.size());
    walks_.resize(edge_steps_.size());
    paths_.resize(edge_steps_.size());
    bindings_.resize(variables_.size());
}

// A name seen before keeps its first slot in variables_, but its output moves to the latest
// position, so a node name written twice is read from its last occurrence, which same_as forces to
// be the same node.
void PatternMatcher::bind_name(const std::string& name, BindingKind kind, size_t position) {
    auto known = std::find(variables_.begin(), variables_.end(), name);
    if (known == variables_.end()) {
        variables_.push_back(name);
        outputs_.push_back({kind, position});
    } else {
        outputs_[static_cast<size_t>(known - variables_.begin())] = {kind, position};
    }
}

// An Equals matcher carries its own value; any other kind is looked up as a parameter, and either
// no parameter map or no entry for the name gives no value.
std::optional<Value> PatternMatcher::matcher_value(const PropertyMatcher& matcher) const {
    if (matcher.kind == PropertyMatcher::Kind::Equals) return matcher.value;
    if (!options_.params) return std::nullopt;
    auto found = options_.params->find(matcher.param);
    if (found == options_.params->end()) return std::nullopt;
    return found->second;
}

// Marks the step impossible instead of throwing, so a missing parameter or an unresolvable key
// yields no matches rather than an error. The NodeKey each key resolves to decides where
// passes_tests reads the value.
void PatternMatcher::compile_tests(const PropertyMatchers& matchers, std::vector<KeyTest>& tests,
                                   bool& impossible) const {
    for (const auto& [key, matcher] : matchers) {
        auto value = matcher_value(matcher);
        if (!value) {
            impossible = true;  // an unsupplied parameter matches nothing
            continue;
        }
        // "name" is another word for the title in patterns.
        tests.push_back({resolve_node_key(graph_, key == "name" ? "title" : key, false),
                         std::move(*value)});
        const NodeKey& resolved = tests.back().key;
        // A key that resolves to a property source with no property can match nothing.
        if (resolved.source == KeySource::Property && !resolved.property) impossible = true;
    }
}

PatternMatcher::NodeStep PatternMatcher::compile_node(const NodePattern& node) const {
    NodeStep step;
    step.variable = node.variable;
    // An unknown type name makes the step impossible instead of leaving it unrestricted.
    if (node.node_type) {
        step.type = graph_.find_name(*node.node_type);
        if (!step.type) step.impossible = true;
    }
    if (node.properties) compile_tests(*node.properties, step.tests, step.impossible);
    // A variable the caller has already bound pins the step to that node, which both candidate
    // listing and accepts enforce.
    if (node.variable && options_.bound_nodes) {
        auto bound = options_.bound_nodes->find(*node.variable);
        if (bound != options_.bound_nodes->end()) step.bound = bound->second;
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
        for (const auto& [key, matcher] : *edge.properties) {
            auto value = matcher_value(matcher);
            // Edge property keys go through find_name directly; a name the graph does not know
            // makes the edge step impossible, as a missing parameter does.
            auto name = graph_.find_name(key);
            if (!value || !name) {
                step.impossible = true;
                continue;
            }
            step.tests.emplace_back(*name, std::move(*value));
        }
    }
    return step;
}

// ---------------------------------------------------------------------------
// Node tests and candidates

bool PatternMatcher::passes_tests(NodeStep& step, NodeIndex n) {
    // Rejects slots that are not live, since candidate scans may try every slot number.
    if (!graph_.is_live(n)) return false;
    if (step.type && graph_.node_type(n) != *step.type) return false;
    if (step.tests.empty()) return true;
    const uint32_t table = graph_.node_table_index(n);
    const uint32_t row = graph_.node_row(n);
    for (KeyTest& test : step.tests) {
        // Each test remembers the column for the last table it saw, so consecutive nodes from one
        // table skip key_column, and a node from another table resolves it again.
        if (test.cached_table != table) {
            test.cached_table = table;
            test.cached_column = key_column(graph_, table, test.key);
        }
        if (!test.cached_column) return false;
        const Value& value = test.cached_column[row];
        // An absent value never matches, whatever value is expected.
        if (value.is_absent() || !value.eq(test.expected)) return false;
    }
    return true;
}

bool PatternMatcher::accepts(size_t position, NodeIndex n) {
    NodeStep& step = node_steps_[position];
    // Checks the caller's binding and the same_as link before the property tests, which do more
    // work.
    if (step.bound && n != *step.bound) return false;
    if (step.same_as != kNoPosition && n != nodes_[step.same_as]) return false;
    return passes_tests(step, n);
}

template <class Fn>
bool PatternMatcher::for_each_candidate(NodeStep& step, Fn&& fn) {
    // Returns true when listing ran to completion and false when fn asked to stop; an impossible
    // step lists nothing but still reports completion.
    if (step.impossible) return true;
    const auto visit = [&](const std::vector<NodeIndex>& nodes) {
        for (NodeIndex n : nodes) {
            if (passes_tests(step, n) && !fn(n)) return false;
        }
        return true;
    };
    // A bound node is the only candidate, and it must still pass the step's tests.
    if (step.bound) return visit({*step.bound});
    // With no type, no list narrows the search, so every slot number is tried and passes_tests
    // drops dead or mismatched slots.
    if (!step.type) {
        const NodeIndex slots = static_cast<NodeIndex>(graph_.node_slot_count());
        for (NodeIndex n = 0; n < slots; ++n) {
            if (passes_tests(step, n) && !fn(n)) return false;
        }
        return true;
    }
    // Ids are unique within a type, so the id lookup finds the one node a
    // strict id test can accept. Titles never go through an index: a
    // property index on a property called title, name or id does not hold
    // the node's own title or id.
    for (const KeyTest& test : step.tests) {
        if (test.key.source != KeySource::Id) continue;
        auto hit = graph_.lookup_by_id(*step.type, test.expected);
        // Only the first id test is used, and the node it finds still goes through passes_tests,
        // so every other test applies; no hit means no candidates.
        return hit ? visit({*hit}) : true;
    }
    const std::vector<NodeIndex>* smallest = nullptr;
    bool indexed = false;
    for (const KeyTest& test : step.tests) {
        if (test.key.source != KeySource::Property) continue;
        if (!graph_.has_index(*step.type, *test.key.property)) continue;
        indexed = true;
        const auto* hits = graph_.lookup_by_index(*step.type, *test.key.property, test.expected);
        // An indexed test with no hits rules out every node, since all tests must pass.
        if (!hits) return true;
        // Of several indexed tests, only the shortest hit list is visited; passes_tests checks the
        // remaining tests on each node.
        if (!smallest || hits->size() < smallest->size()) smallest = hits;
    }
    // Index lists and type lists keep insertion order; sorting keeps the
    // match order the same whichever source served.
    if (indexed) return visit(ascending_unique(*smallest));
    auto list = graph_.type_indices.find(*step.type);
    // A type with no list has no nodes to offer.
    if (list == graph_.type_indices.end()) return true;
    // Skips the sorted copy when the type list is already strictly ascending.
    if (strictly_ascending(list->second)) return visit(list->second);
    return visit(ascending_unique(list->second));
}

std::vector<NodeIndex> PatternMatcher::find_node_candidates(const DirGraph& graph,
                                                            const NodePattern& node,
                                                            const PatternMatchOptions& options) {
    // Builds a matcher with no pattern only to reuse compile_node and candidate listing; the
    // callback never stops, so every candidate is collected.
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
    // The type and every property test must hold; an edge lacking a tested property fails.
    if (step.type && graph_.edge_type(e) != *step.type) return false;
    for (const auto& [name, expected] : step.tests) {
        const Value* value = graph_.edge_property(e, name);
        if (!value || !value->eq(expected)) return false;
    }
    return true;
}

// fn(edge, node reached) over the lists of the direction, newest edge first.
template <class Fn>
bool PatternMatcher::for_each_edge(EdgeDirection direction, NodeIndex n, Fn&& fn) const {
    // Any direction other than Incoming walks outgoing edges and any other than Outgoing walks
    // incoming ones, so a direction that is neither walks both, outgoing first. The node handed to
    // fn is the far end in the walked direction.
    if (direction != EdgeDirection::Incoming) {
        for (EdgeIndex e = graph_.first_out(n); e != kNoIndex; e = graph_.next_out(e)) {
            if (!fn(e, graph_.edge_target(e))) return false;
        }
    }
    if (direction != EdgeDirection::Outgoing) {
        for (EdgeIndex e = graph_.first_in(n); e != kNoIndex; e = graph_.next_in(e)) {
            if (!fn(e, graph_.edge_source(e))) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Matching

size_t PatternMatcher::run(const PatternMatchSink& sink) {
    emitted_ = 0;
    // A max_matches of zero asks for nothing, so the search is skipped.
    if (node_steps_.empty() || options_.max_matches == size_t{0}) return 0;
    // emit reaches the sink through this pointer, so it is set only while the search runs.
    sink_ = &sink;
    for_each_candidate(node_steps_[0], [&](NodeIndex n) {
        nodes_[0] = n;
        return descend(0);
    });
    sink_ = nullptr;
    return emitted_;
}

bool PatternMatcher::descend(size_t edge_position) {
    // Past the last edge every position is filled, so the assignment is complete.
    if (edge_position == edge_steps_.size()) return emit();
    const EdgeStep& step = edge_steps_[edge_position];
    // An impossible edge or next node ends this branch without stopping the search.
    if (step.impossible || node_steps_[edge_position + 1].impossible) return true;
    return step.hops ? variable_length(edge_position) : single_hop(edge_position);
}

bool PatternMatcher::single_hop(size_t edge_position) {
    const EdgeStep& step = edge_steps_[edge_position];
    const NodeIndex from = nodes_[edge_position];
    return for_each_edge(step.direction, from, [&](EdgeIndex e, NodeIndex reached) {
        if (!edge_passes(step, e) || !accepts(edge_position + 1, reached)) return true;
        nodes_[edge_position + 1] = reached;
        // Records the pattern's view, from and reached, alongside the stored direction, source and
        // target; for an edge walked as incoming the two orders differ.
        edges_[edge_position] = {e,    graph_.edge_type(e),   from,
                                 reached, graph_.edge_source(e), graph_.edge_target(e)};
        return descend(edge_position + 1);
    });
}

// Breadth-first, one level at a time: a level is complete before any of its
// nodes is handed on, so the visited marks serve every walk of the pattern
// in turn. At most one path reaches a node at a given depth, the first one
// found, and nothing is walked beyond the maximum hop count.
bool PatternMatcher::variable_length(size_t edge_position) {
    const EdgeStep& step = edge_steps_[edge_position];
    const HopRange hops = *step.hops;
    // A maximum of zero or an inverted range admits no walk.
    if (hops.max == 0 || hops.min > hops.max) return true;
    // Marks grow to the slot count once, and the stamp spares clearing them at every level.
    if (marks_.size() < graph_.node_slot_count()) marks_.assign(graph_.node_slot_count(), 0);
    const NodeIndex start = nodes_[edge_position];
    std::vector<WalkEntry>& entries = walks_[edge_position];
    entries.clear();
    // Each entry holds a node reached, the index of the entry it was reached from and that edge's
    // connection type; the start has no parent.
    entries.push_back({start, kNoIndex, kNoIndex});
    size_t level_begin = 0;
    size_t level_end = 1;
    for (size_t depth = 1; depth <= hops.max && level_begin < level_end; ++depth) {
        // When the counter wraps to zero all marks are cleared, since an old mark could otherwise
        // equal a new stamp.
        if (++stamp_ == 0) {
            std::fill(marks_.begin(), marks_.end(), 0);
            stamp_ = 1;
        }
        for (size_t i = level_begin; i < level_end; ++i) {
            for_each_edge(step.direction, entries[i].node, [&](EdgeIndex e, NodeIndex reached) {
                // Marks last one level, so a node, the start included, can appear at several
                // depths but only once per depth, through the first edge that reached it.
                if (!edge_passes(step, e) || marks_[reached] == stamp_) return true;
                marks_[reached] = stamp_;
                entries.push_back({reached, static_cast<uint32_t>(i), graph_.edge_type(e)});
                return true;
            });
        }
        level_begin = level_end;
        level_end = entries.size();
        // Levels shallower than the minimum are still expanded, only not emitted: with min 2 and
        // max 3, depth 1 is walked, but matches come from depths 2 and 3.
        if (depth < hops.min) continue;
        for (size_t i = level_begin; i < level_end; ++i) {
            const NodeIndex reached = entries[i].node;
            if (!accepts(edge_position + 1, reached)) continue;
            std::vector<PathStep>& path = paths_[edge_position];
            path.resize(depth);
            // Follows parent links back from entry i and fills the path from its end; the start
            // entry is left out. With A->B->C at depth 2, the entries are A, B (parent 0) and C
            // (parent 1), and the path is B then C with their edge types.
            for (uint32_t at = static_cast<uint32_t>(i), k = static_cast<uint32_t>(depth);
                 k > 0; at = entries[at].parent) {
                path[--k] = {entries[at].node, entries[at].connection_type};
            }
            nodes_[edge_position + 1] = reached;
            // A false return means the search was stopped, so the rest of this walk is abandoned.
            if (!descend(edge_position + 1)) return false;
        }
    }
    return true;
}

bool PatternMatcher::emit() {
    // The bindings are rewritten in place for each match, one per distinct variable in first-seen
    // order.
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
                // A path binding takes the nodes at its edge position and the next one, plus the
                // steps variable_length recorded for that edge.
                binding.path = {nodes_[out.position], nodes_[out.position + 1],
                                paths_[out.position]};
                break;
        }
    }
    ++emitted_;
    const bool more = (*sink_)(PatternMatch{variables_, bindings_});
    // Stops when the sink declines more or the count reaches max_matches; an unset max_matches
    // sets no limit.
    return more && !(options_.max_matches && emitted_ >= *options_.max_matches);
}

}  // namespace tw
