// Path primitives over the whole store: breadth-first shortest paths (edges
// taken both ways, or only along their direction), reachability, hop counts,
// the connection types along a path and the bounded enumeration of simple
// paths. Nodes go in and come out as node indices; finding them by type and
// id is the caller's business.
//
// Undirected neighbours of a node are the targets of its outgoing list, then
// the sources of its incoming list leaving out self-loops, each list newest
// first; directed neighbours are the outgoing targets alone. That order
// decides which of several equally short paths comes back (the first node to
// discover another stays its predecessor) and the order of enumerated paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/algorithms/node_info.h"
#include "graph/algorithms/node_lists.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct PathResult {
    std::vector<NodeIndex> path;  // first node to last, both included
    uint32_t hops = 0;
};

// The paths of an enumeration, in the order found.
using PathList = NodeLists;

using NodePair = std::pair<NodeIndex, NodeIndex>;

// Undirected; the one-node path when source equals target.
std::optional<PathResult> bfs_shortest_path(const DirGraph& graph, NodeIndex source,
                                            NodeIndex target);
// Along edge directions, from source towards target.
std::optional<PathResult> directed_shortest_path(const DirGraph& graph, NodeIndex source,
                                                 NodeIndex target);
// Whether bfs_shortest_path finds a path.
bool nodes_are_connected(const DirGraph& graph, NodeIndex source, NodeIndex target);
// The hop count of bfs_shortest_path, without building the path.
std::optional<uint32_t> bfs_path_length(const DirGraph& graph, NodeIndex source, NodeIndex target);
// One bfs_path_length per pair, in order; nothing for an end naming no live node.
std::vector<std::optional<uint32_t>> batch_shortest_path_lengths(const DirGraph& graph,
                                                                 std::span<const NodePair> pairs);

// One entry per hop: the type of the newest edge from u to v, else of the
// newest edge from v to u, else nothing.
std::vector<std::optional<std::string>> path_connection_types(const DirGraph& graph,
                                                              std::span<const NodeIndex> path);

// What a path result shows of a path: its live nodes, the connection type
// of each hop and the hop count.
struct PathDescription {
    std::vector<NodeInfo> nodes;
    std::vector<std::optional<std::string>> connections;
    uint32_t hops = 0;
};
PathDescription describe_path(const DirGraph& graph, std::span<const NodeIndex> path);

// The undirected simple paths from source to target of at most `max_hops`
// hops, in depth-first order along the neighbour order; a path ends at the
// target's first appearance. A neighbour reached over several edges is
// followed once per edge. Source equal to target gives the one-node path.
// The walk keeps one frame per hop of the current path.
PathList find_all_paths(const DirGraph& graph, NodeIndex source, NodeIndex target,
                        uint64_t max_hops);

}  // namespace tw
