// Lays a Pattern onto the graph store and hands every match to a sink, one at
// a time, depth-first: start candidates in ascending node index, then for
// each partial match its extensions in edge-list order (newest edge first;
// variable-length walks breadth-first). Only reads the store.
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

#include "datatypes/hash_map.h"
#include "graph/pattern/edge_property_tests.h"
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
        size_t same_as = kNoPosition;  // earlier position of the same variable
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
        // The last hop of a count whose end takes any node: its edges are
        // counted without being walked into (set by each run).
        bool counted_at_once = false;
        // Typed edges that need no edge index can be read from the store's
        // contiguous neighbour lists, once the walking done shows they pay off.
        bool neighbours_suffice = false;
        std::shared_ptr<const AdjacencySnapshot> snapshots[2];  // outgoing, incoming
        uint64_t walked[2] = {0, 0};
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
    NodeStep compile_node(const NodePattern& node) const;
    EdgeStep compile_edge(const EdgePattern& edge) const;
    void compile_tests(const PropertyMatchers& matchers, std::vector<KeyTest>& tests,
                       bool& impossible) const;
    void bind_name(const std::string& name, BindingKind kind, size_t position);
    // Finds whether any step can never match and which positions may
    // remember their dead ends.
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
    // fn(edge, node reached) for the edges of the step out of `n` that pass
    // its edge tests; the edge is kNoIndex when read from a snapshot.
    template <class Fn>
    bool for_each_edge(EdgeStep& step, NodeIndex n, Fn&& fn, size_t target = kNoPosition);

    // Hands each match to the sink, or only counts it when there is none.
    size_t match_all(const PatternMatchSink* sink);
    bool descend(size_t edge_position);
    bool counts_last_hop_at_once(size_t edge_position) const;
    bool single_hop(size_t edge_position);
    bool variable_length(size_t edge_position);
    bool emit();

    const DirGraph& graph_;
    PatternMatchOptions options_;
    std::vector<NodeStep> node_steps_;
    std::vector<EdgeStep> edge_steps_;
    // By id test, by table: the stored id the test's id finds in the
    // table's type (nullptr: none), once looked up.
    mutable std::vector<std::vector<std::optional<const Value*>>> id_finds_;
    std::vector<std::string> variables_;
    std::vector<Output> outputs_;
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
    // Visited marks of the level being built in a variable-length walk:
    // mark == stamp means reached at that level already.
    std::vector<uint32_t> marks_;
    uint32_t stamp_ = 0;
};

}  // namespace tw
