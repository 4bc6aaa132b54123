// Lays a Pattern onto the graph store and hands every match to a sink, one at
// a time, depth-first: start candidates in ascending node index, then for
// each partial match its extensions in edge-list order (newest edge first;
// variable-length walks breadth-first). Only reads the store.
//
// The walk starts at the node that has clearly the fewest candidates (a
// bound node, the caller's candidates, an id, an indexed value), wherever
// it is written, and goes from there against the arrows to the first node
// and along them to the last. A walk that starts elsewhere than at the
// first node holds its matches and hands them out, once all are found, in
// the order the walk from the first node gives: the same matches, the
// same bindings (a variable-length walk's path is the one the walk from
// its written source finds first), the same order.
//
// A node variable stands for one node throughout a pattern: its first
// position binds it and every later position must reach the same node. A
// variable in `bound_nodes` is fixed before matching starts. An id test
// accepts, in each type, the node the store's id lookup finds for the id:
// the id itself first (a whole float as the float), then its other forms
// (a whole float's integer, Int64 n and UniqueId n, which are one id: ids
// read from integer columns are UniqueIds, ids written in a query Int64s).
// Every other property test compares strictly by kind. Candidates
// taken from an index are always tested again, so which indexes exist
// changes the speed of a match, never its result.
//
// A pattern with a step that nothing can pass (a type, key or parameter the
// graph or the call lacks) matches nothing without a walk. A node from which
// the rest of the pattern found no match is marked at its position, once a
// position has met enough such dead ends, and no later partial match is
// extended through it: the work follows the partial matches that can still
// complete, not every walk of the first hops. Only the matches' speed
// depends on the marks, not which matches are found or their order.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "datatypes/hash_map.h"
#include "graph/pattern/edge_property_tests.h"
#include "graph/pattern/held_matches.h"
#include "graph/pattern/level_marks.h"
#include "graph/pattern/pattern.h"
#include "graph/query/node_keys.h"
#include "graph/store/dir_graph.h"

namespace tw {

// A further test of a node variable's candidates, asked with the node's
// table and row; it must answer from the node alone.
using NodeGate = std::function<bool(uint32_t table, uint32_t row)>;

struct PatternMatchOptions {
    std::optional<size_t> max_matches;  // complete matches; none: no limit
    const TextMap<Value>* params = nullptr;
    const TextMap<NodeIndex>* bound_nodes = nullptr;
    // By node variable: candidates the gate refuses are not matched.
    const TextMap<NodeGate>* node_gates = nullptr;
    // By node variable: the only nodes it may stand for, in ascending index
    // (the caller's own lookup of them); they are tested as any candidate.
    const TextMap<std::vector<NodeIndex>>* node_candidates = nullptr;
    // The sink may want no more after a few matches (a LIMIT follows): the
    // candidates of a step with tests are tested as the walk reaches them,
    // as for a limited match, not read off their table in one pass first.
    bool few_wanted = false;
};

// One single-hop edge of a match. The step's ends follow the pattern's
// arrow; the stored ends are the edge's own, which tell a caller that
// deletes or copies the edge which one it is.
struct EdgeBinding {
    EdgeIndex edge = kNoIndex;
    NameId connection_type = kNoIndex;
    NodeIndex step_source = kNoIndex;
    NodeIndex step_target = kNoIndex;
    NodeIndex stored_source = kNoIndex;
    NodeIndex stored_target = kNoIndex;
};

// One hop of a variable-length walk: the node reached and the type of the
// edge that reached it.
struct PathStep {
    NodeIndex node;
    NameId connection_type;
};

struct PathBinding {
    NodeIndex source = kNoIndex;
    NodeIndex target = kNoIndex;
    std::span<const PathStep> steps;  // one per hop; valid during the sink call only
};

enum class BindingKind : uint8_t { Node, Edge, Path };

struct MatchBinding {
    BindingKind kind = BindingKind::Node;
    NodeIndex node = kNoIndex;  // Node
    EdgeBinding edge;           // Edge
    PathBinding path;           // Path
};

// One match: the binding of every variable, parallel to the matcher's
// variables(). Valid during the sink call only.
struct PatternMatch {
    std::span<const std::string> variables;
    std::span<const MatchBinding> bindings;
};

// Returns false to stop the matching.
using PatternMatchSink = std::function<bool(const PatternMatch&)>;

class PatternMatcher {
  public:
    // Throws PatternShapeError when the elements do not alternate node and
    // edge starting and ending with a node. The store and the maps of
    // `options` must outlive the matcher.
    PatternMatcher(const DirGraph& graph, const Pattern& pattern, PatternMatchOptions options = {});

    // The names a match binds, in the order they first appear: node and edge
    // variables, and "__anon_vlpath_{k}" for an unnamed variable-length edge
    // whose target node is element k. A name written several times is bound
    // by its last position.
    const std::vector<std::string>& variables() const noexcept { return variables_; }

    // Runs the pattern; returns the number of matches handed to the sink.
    size_t run(const PatternMatchSink& sink);
    // The number of matches run() would hand out, counted without building
    // them: a last hop to an untested node adds its edges at once.
    size_t count();
    // The position (0 for the first node, 1 for the next, ...) whose
    // candidates the walk starts from.
    size_t start_position() const noexcept { return order_.empty() ? 0 : order_.front(); }

    // The start candidates of a node pattern under the same rules, in
    // ascending node index.
    static std::vector<NodeIndex> find_node_candidates(const DirGraph& graph,
                                                       const NodePattern& node,
                                                       const PatternMatchOptions& options);

  private:
    struct KeyTest {
        NodeKey key;
        Value expected;  // for an id test, the id as written
        // The column of the last table read, cached: most matches stay in one type.
        uint32_t cached_table = kNoIndex;
        const Value* cached_column = nullptr;
        // An id test: the store's id of the node the id finds in the cached
        // table's type, which the cells are held to exactly; and its row of
        // id_finds_, once the test is aimed at a table by a lookup of its own.
        const Value* found_id = nullptr;
        uint32_t finds = kNoIndex;
    };
    struct NodeStep {
        std::optional<NameId> type;
        bool impossible = false;  // an unknown type or a missing parameter
        std::vector<KeyTest> tests;
        std::optional<NodeIndex> bound;  // from the caller's bound nodes
        const NodeGate* gate = nullptr;  // from the caller's node gates
        // From the caller's node candidates: none other is matched here.
        const std::vector<NodeIndex>* candidates = nullptr;
        // Position of the same variable that the walk binds before this one.
        size_t same_as = kNoPosition;
        std::optional<std::string> variable;
        // Nothing to test: any node an edge reaches is accepted.
        bool trivial = false;
        // After many tests of nodes reached by edges, the answers for every
        // node of the type are worked out in one sequential pass.
        uint64_t tests_until_bits = 0;
        std::vector<uint64_t> pass_bits;
        // Nodes at this position from which the rest of the pattern cannot
        // match, marked once enough of them were met (zero: never marked).
        uint64_t dead_ends_until_marks = 0;
        std::vector<uint64_t> dead_end_marks;
        // The latest earlier position whose node a later position must
        // reach again: the marks hold while its binding lasts, and are
        // dropped, by the list of the marked, when it binds again.
        size_t marks_anchor = kNoPosition;
        uint64_t anchor_binds = 0;
        std::vector<NodeIndex> marked;
        uint64_t binds = 0;  // nodes bound at this position so far
    };
    struct EdgeStep {
        std::optional<NameId> type;
        bool impossible = false;
        EdgePropertyTests tests;
        EdgeDirection direction = EdgeDirection::Both;
        std::optional<HopRange> hops;
        bool binds_edge = false;  // a named single-hop edge needs each edge's index
        // Typed edges that need no edge index can be read from the store's
        // contiguous neighbour lists, once the walking done shows they pay off.
        bool neighbours_suffice = false;
        std::shared_ptr<const AdjacencySnapshot> snapshots[2];  // outgoing, incoming
        uint64_t walked[2] = {0, 0};
    };
    // One hop of the walk, which runs the edge of step `edge` (between
    // positions edge and edge + 1) from position `from` to position `to`:
    // along the pattern's arrow, or against it from the position after.
    struct Hop {
        size_t edge;
        size_t from;
        size_t to;
        bool backward;
        EdgeDirection direction;  // the edge step's, reversed when backward
        // The last hop of a count whose end takes any node: its edges are
        // counted without being walked into (set by each run).
        bool counted_at_once = false;
        // Each edge's index is wanted, which neighbour lists do not hold
        // (set by each run).
        bool needs_edges = false;
    };
    struct WalkEntry {
        NodeIndex node;
        uint32_t parent;  // entry it was reached from; kNoIndex for the start
        NameId connection_type;
    };
    struct Output {
        BindingKind kind;
        size_t position;  // node or edge position that binds it last
    };
    static constexpr size_t kNoPosition = static_cast<size_t>(-1);

    PatternMatcher(const DirGraph& graph, PatternMatchOptions options);
    // The candidates a walk from the step would start with, or as many
    // (pattern_start.cpp).
    size_t start_estimate(const NodeStep& step) const;
    size_t choose_start() const;
    // The walk from `start`: the positions in the order it binds them, the
    // hops that reach them, and which earlier bound position each must equal.
    void plan_walk(size_t start);
    NodeStep compile_node(const NodePattern& node) const;
    EdgeStep compile_edge(const EdgePattern& edge) const;
    void compile_tests(const PropertyMatchers& matchers, std::vector<KeyTest>& tests,
                       bool& impossible) const;
    void bind_name(const std::string& name, BindingKind kind, size_t position);
    // Finds whether any step can never match and which positions may
    // remember their dead ends (after plan_walk).
    void plan_dead_ends();
    void note_dead_end(NodeStep& step, NodeIndex n);
    bool marked_dead_end(NodeStep& step, NodeIndex n);
    void drop_stale_marks(NodeStep& step);

    // Calls fn(n) for each candidate of the step in ascending index; stops
    // when fn returns false and then returns false.
    template <class Fn>
    bool for_each_candidate(NodeStep& step, Fn&& fn);
    // Inlined: it runs once per candidate node and test.
    [[gnu::always_inline]] bool cell_passes(const KeyTest& test, const Value& cell) const;
    bool passes_tests(NodeStep& step, NodeIndex n);
    // Points the test at table t: the column it reads and, for an id test,
    // the stored id it wants there. Null when no node of the table can pass.
    const Value* aim_test(KeyTest& test, uint32_t t) const;
    // The same for an id test whose node in table t is known: `found` is
    // that node's stored id, or nullptr for none.
    const Value* aim_id_test(KeyTest& test, uint32_t t, const Value* found) const;
    // The columns of table t that the step's tests read, the tests aimed at
    // it; none when no node of it can pass a test.
    std::optional<std::vector<const Value*>> test_columns(NodeStep& step, uint32_t t) const;
    bool row_passes(const NodeStep& step, uint32_t t, const std::vector<const Value*>& columns,
                    uint32_t r) const;
    // for_each_candidate over the live rows of the type's table t, whose
    // node list agrees with it.
    template <class Fn>
    bool scan_table(NodeStep& step, uint32_t t, Fn&& fn);
    // Whether the caller's candidates of the step, if any, hold n.
    static bool listed(const NodeStep& step, NodeIndex n);
    bool accepts(size_t position, NodeIndex n);
    void build_pass_bits(NodeStep& step);
    // Loads ahead what testing node n at the position will read, in three
    // stages (node slot, value cell, text) called a few nodes apart.
    void prefetch_test(size_t position, NodeIndex n, int stage);
    bool edge_passes(const EdgeStep& step, EdgeIndex e) const;
    // fn(edge, node reached, place) for the edges of the step that pass its
    // edge tests, out of `n` in the direction given: the step's own or its
    // reverse. The edge is kNoIndex when read from a snapshot, which only
    // `snapshots` allows. The place orders the edges as they come: the side
    // (0 outgoing, 1 incoming) in the high half, the count of passing
    // edges before it on that side in the low half.
    template <class Fn>
    bool for_each_edge(EdgeStep& step, NodeIndex n, EdgeDirection direction, bool snapshots,
                       Fn&& fn, size_t target = kNoPosition);
    // Breadth-first along the step (in `direction`) from the level-0 nodes
    // in `entries`, one level at a time up to `max` hops: a node joins a
    // level once, through the first edge of the level before that reaches
    // it, if admit(node, depth), asked at each such edge, agrees. Then
    // level(depth, begin, end) sees the level's entries; false from it
    // stops the walk (then false).
    template <class Admit, class Level>
    bool walk_levels(EdgeStep& step, EdgeDirection direction, size_t max,
                     std::vector<WalkEntry>& entries, Admit&& admit, Level&& level);
    // The steps of the path of entry i (of depth `depth`) into `path`.
    static void trace_path(const std::vector<WalkEntry>& entries, size_t i, size_t depth,
                           PathStep* path);

    // Hands each match to the sink, or only counts it when there is none.
    size_t match_all(const PatternMatchSink* sink);
    // Walks on from the position that hop h leaves; h counts the hops done.
    bool descend(size_t h);
    bool counts_last_hop_at_once(size_t h) const;
    // Holding, each hop's edge and place are kept for the order.
    template <bool kHolding>
    bool single_hop(size_t h);
    bool variable_length(size_t h);
    // A complete match: emitted, or held when the walk started elsewhere
    // than at the first node.
    bool complete();
    bool emit();
    // The binding of edge e as the single hop at `edge_position` between
    // the nodes bound on either side of it.
    EdgeBinding edge_binding(size_t edge_position, EdgeIndex e) const;

    // Holding (a walk from elsewhere than the first node) and handing out.
    void hold();
    bool hand_out_held();
    // The ranks of the held single hops walked against their arrow: the
    // place of each edge in the list of the hop's near node.
    void rank_backward_edges(size_t edge_position);
    // The ranks and paths of the held walks run against their arrow: the
    // places and paths that the walk from each near node finds.
    void rank_backward_walks(size_t edge_position);

    const DirGraph& graph_;
    PatternMatchOptions options_;
    std::vector<NodeStep> node_steps_;
    std::vector<EdgeStep> edge_steps_;
    // By id test, by table: the stored id the test's id finds in the
    // table's type (nullptr: none), once looked up.
    mutable std::vector<std::vector<std::optional<const Value*>>> id_finds_;
    std::vector<std::string> variables_;
    std::vector<Output> outputs_;
    // Held inside the matcher for the patterns of a few hops that most
    // queries write: a matcher is made per row where a row binds a node of
    // its pattern, and an allocation per row would cost more than the walk.
    static constexpr size_t kInlineHops = 4;
    // Positions in the order the walk binds them.
    boost::container::small_vector<size_t, kInlineHops + 1> order_;
    boost::container::small_vector<Hop, kInlineHops> hops_;  // hops_[h] binds order_[h + 1]
    // Some step names a type, key or parameter that nothing has.
    bool impossible_ = false;

    // Matching state, one slot per position.
    const PatternMatchSink* sink_ = nullptr;  // none while counting
    size_t emitted_ = 0;
    std::vector<NodeIndex> nodes_;
    std::vector<EdgeBinding> edges_;
    std::vector<std::vector<WalkEntry>> walks_;
    std::vector<std::vector<PathStep>> paths_;
    std::vector<MatchBinding> bindings_;
    // By edge position, while a walk holds its matches: the place of each
    // hop's far end (HeldHop::rank); for a variable-length hop run against
    // its arrow, its number of hops instead (its place is found later).
    // Sized by a run that holds.
    std::vector<uint64_t> ranks_;
    bool holding_ = false;
    HeldMatches held_;
    std::vector<PathStep> held_steps_;
    // Visited marks of the level being built in a variable-length walk.
    LevelMarks marks_;
};

}  // namespace tw
