#include "graph/algorithms/path_search.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "datatypes/cancellation.h"
#include "datatypes/pooled_scratch.h"
#include "graph/store/adjacency_cache.h"

namespace tw {
namespace {

// Per-slot marks and predecessors reused from search to search: a search
// clears exactly the marks it set (its touched list), so a short search on
// a large store costs only what it touches.
struct SearchScratch {
    std::vector<uint8_t> marks;  // all zero between searches
    std::vector<NodeIndex> predecessor;
    std::vector<NodeIndex> touched;
    std::vector<NodeIndex> frontier[2];
};

// Lends a scratch to one search and leaves every mark clear afterwards,
// also when the search throws.
class ScratchLease {
  public:
    explicit ScratchLease(size_t slots) {
        if (s_->marks.size() < slots) {
            s_->marks.resize(slots, 0);
            s_->predecessor.resize(slots);
        }
    }
    ~ScratchLease() {
        for (NodeIndex n : s_->touched) s_->marks[n] = 0;
        s_->touched.clear();
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    SearchScratch& operator*() noexcept { return *s_; }
    SearchScratch* operator->() noexcept { return &*s_; }
    void mark(NodeIndex n, uint8_t value) {
        s_->marks[n] = value;
        s_->touched.push_back(n);
    }

  private:
    PooledScratch<SearchScratch> s_;
};

std::shared_ptr<const AdjacencySnapshot> undirected(const DirGraph& graph) {
    return graph.adjacency(kAnyConnectionType, AdjacencyDirection::Both);
}

// Breadth first from the source; the queue doubles as the touched list.
std::optional<PathResult> first_found_path(const AdjacencySnapshot& adjacency, NodeIndex source,
                                           NodeIndex target) {
    if (source == target) return PathResult{{source}, 0};
    const size_t slots = adjacency.slot_count();
    if (source >= slots || target >= slots) return std::nullopt;
    ScratchLease scratch(slots);
    std::vector<NodeIndex>& queue = scratch->touched;
    uint8_t* marks = scratch->marks.data();
    NodeIndex* predecessor = scratch->predecessor.data();
    scratch.mark(source, 1);
    for (size_t head = 0; head < queue.size(); ++head) {
        const NodeIndex u = queue[head];
        poll_cancellation();
        for (NodeIndex m : adjacency.neighbours(u)) {
            if (marks[m]) continue;
            predecessor[m] = u;
            scratch.mark(m, 1);
            if (m != target) continue;
            PathResult result;
            for (NodeIndex n = target; n != source; n = predecessor[n]) result.path.push_back(n);
            result.path.push_back(source);
            std::reverse(result.path.begin(), result.path.end());
            result.hops = static_cast<uint32_t>(result.path.size() - 1);
            return result;
        }
    }
    return std::nullopt;
}

// The undirected hop count, searched level by level from both ends at
// once, always widening the side whose next level reads fewer neighbours.
// Before a level is widened the two visited sets hold every node within
// their depths and are disjoint, so the distance exceeds the sum of the
// depths; the first neighbour found on the other side therefore closes a
// path of exactly that sum plus one.
//
// Almost all the time goes into the neighbour reads, and whether a
// neighbour is new is close to a coin toss in the wide levels, so the read
// keeps no branch on it: every neighbour is written at the end of its side's
// list and marked, and only a new one moves the end on.
// A side never holds every slot (the other end is not its own), so the
// write past its end stays inside the list.
std::optional<uint32_t> meeting_length(const AdjacencySnapshot& adjacency, ScratchLease& scratch,
                                       NodeIndex source, NodeIndex target) {
    if (source == target) return 0;
    const size_t slots = adjacency.slot_count();
    if (source >= slots || target >= slots) return std::nullopt;
    uint8_t* marks = scratch->marks.data();
    // Each side's nodes in the order found, room for every slot; its
    // current level runs from level_start to found_count. The lists are
    // also what the marks are cleared from.
    NodeIndex* found[2];
    for (int side = 0; side < 2; ++side) {
        std::vector<NodeIndex>& list = scratch->frontier[side];
        if (list.size() < slots) list.resize(slots);
        found[side] = list.data();
    }
    size_t found_count[2] = {1, 1};
    struct ClearMarks {
        uint8_t* marks;
        NodeIndex** found;
        const size_t* count;
        ~ClearMarks() {
            for (int side = 0; side < 2; ++side) {
                for (size_t i = 0; i < count[side]; ++i) marks[found[side][i]] = 0;
            }
        }
    } clear{marks, found, found_count};
    found[0][0] = source;
    found[1][0] = target;
    marks[source] = 1;
    marks[target] = 2;
    size_t level_start[2] = {0, 0};
    uint32_t depth[2] = {0, 0};
    uint64_t volume[2] = {adjacency.degree(source), adjacency.degree(target)};
    while (level_start[0] < found_count[0] && level_start[1] < found_count[1]) {
        const int side = volume[0] <= volume[1] ? 0 : 1;
        const uint8_t mine = uint8_t(side + 1);
        const uint8_t theirs = uint8_t(2 - side);
        NodeIndex* list = found[side];
        const size_t level_end = found_count[side];
        size_t count = level_end;
        for (size_t i = level_start[side]; i < level_end; ++i) {
            // The next lists lie anywhere in the snapshot: ask for them ahead.
            if (i + 2 < level_end) adjacency.prefetch_offsets(list[i + 2]);
            if (i + 1 < level_end) adjacency.prefetch_neighbours(list[i + 1]);
            poll_cancellation();
            for (NodeIndex m : adjacency.neighbours(list[i])) {
                const uint8_t mark = marks[m];
                if (mark == theirs) [[unlikely]] {
                    found_count[side] = count;
                    return depth[0] + depth[1] + 1;
                }
                marks[m] = mark | mine;
                list[count] = m;
                count += mark == 0;
            }
        }
        uint64_t next_volume = 0;
        for (size_t i = level_end; i < count; ++i) next_volume += adjacency.degree(list[i]);
        found_count[side] = count;
        level_start[side] = level_end;
        volume[side] = next_volume;
        ++depth[side];
    }
    return std::nullopt;
}

}  // namespace

std::optional<PathResult> bfs_shortest_path(const DirGraph& graph, NodeIndex source,
                                            NodeIndex target) {
    if (source == target) return PathResult{{source}, 0};
    return first_found_path(*undirected(graph), source, target);
}

std::optional<PathResult> directed_shortest_path(const DirGraph& graph, NodeIndex source,
                                                 NodeIndex target) {
    if (source == target) return PathResult{{source}, 0};
    return first_found_path(*graph.adjacency(kAnyConnectionType, AdjacencyDirection::Outgoing),
                            source, target);
}

bool nodes_are_connected(const DirGraph& graph, NodeIndex source, NodeIndex target) {
    return bfs_path_length(graph, source, target).has_value();
}

std::optional<uint32_t> bfs_path_length(const DirGraph& graph, NodeIndex source, NodeIndex target) {
    if (source == target) return 0;
    const auto adjacency = undirected(graph);
    ScratchLease scratch(adjacency->slot_count());
    return meeting_length(*adjacency, scratch, source, target);
}

std::vector<std::optional<uint32_t>> batch_shortest_path_lengths(const DirGraph& graph,
                                                                 std::span<const NodePair> pairs) {
    std::vector<std::optional<uint32_t>> lengths;
    lengths.reserve(pairs.size());
    if (pairs.empty()) return lengths;
    const auto adjacency = undirected(graph);
    for (const auto& [source, target] : pairs) {
        if (source == target) {
            lengths.emplace_back(0);
        } else if (!graph.is_live(source) || !graph.is_live(target)) {
            lengths.emplace_back();
        } else {
            ScratchLease scratch(adjacency->slot_count());
            lengths.push_back(meeting_length(*adjacency, scratch, source, target));
        }
    }
    return lengths;
}

std::vector<std::optional<std::string>> path_connection_types(const DirGraph& graph,
                                                              std::span<const NodeIndex> path) {
    std::vector<std::optional<std::string>> types;
    if (path.size() < 2) return types;
    types.reserve(path.size() - 1);
    auto newest_edge = [&](NodeIndex from, NodeIndex to) -> EdgeIndex {
        if (!graph.is_live(from)) return kNoIndex;
        for (EdgeIndex e = graph.first_out(from); e != kNoIndex; e = graph.next_out(e)) {
            if (graph.edge_target(e) == to) return e;
        }
        return kNoIndex;
    };
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        EdgeIndex e = newest_edge(path[i], path[i + 1]);
        if (e == kNoIndex) e = newest_edge(path[i + 1], path[i]);
        if (e == kNoIndex) {
            types.emplace_back();
        } else {
            types.emplace_back(graph.edge_type_name(e));
        }
    }
    return types;
}

PathDescription describe_path(const DirGraph& graph, std::span<const NodeIndex> path) {
    PathDescription description;
    description.nodes.reserve(path.size());
    for (NodeIndex n : path) {
        if (auto info = node_info(graph, n)) description.nodes.push_back(std::move(*info));
    }
    description.connections = path_connection_types(graph, path);
    description.hops = path.empty() ? 0 : static_cast<uint32_t>(path.size() - 1);
    return description;
}

PathList find_all_paths(const DirGraph& graph, NodeIndex source, NodeIndex target,
                        uint64_t max_hops) {
    PathList paths;
    if (source == target) {
        paths.add(std::span<const NodeIndex>(&source, 1));
        return paths;
    }
    const auto adjacency = undirected(graph);
    const size_t slots = adjacency->slot_count();
    if (max_hops == 0 || source >= slots || target >= slots) return paths;
    // A simple path has fewer hops than the store has nodes.
    const uint64_t budget = std::min<uint64_t>(max_hops, slots - 1);

    // One frame per node of the current path: the node and how many of its
    // neighbours have been tried. The marks flag the nodes on the path, and
    // the path is the lease's touched list, so what a failure leaves marked
    // is cleared too.
    struct Frame {
        NodeIndex node;
        uint32_t tried;
    };
    std::vector<Frame> stack;
    ScratchLease scratch(slots);
    std::vector<NodeIndex>& path = scratch->touched;
    uint8_t* on_path = scratch->marks.data();
    stack.push_back({source, 0});
    scratch.mark(source, 1);
    while (!stack.empty()) {
        poll_cancellation();
        Frame& frame = stack.back();
        const auto neighbours = adjacency->neighbours(frame.node);
        if (frame.tried == neighbours.size() || path.size() > budget) {
            on_path[frame.node] = 0;
            stack.pop_back();
            path.pop_back();
            continue;
        }
        const NodeIndex m = neighbours[frame.tried++];
        if (m == target) {
            path.push_back(m);
            paths.add(path);
            path.pop_back();
        } else if (!on_path[m]) {
            stack.push_back({m, 0});
            scratch.mark(m, 1);
        }
    }
    return paths;
}

}  // namespace tw
