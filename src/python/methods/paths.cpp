// Paths between nodes found by type and id, reachability, connected
// components and the degrees of the selected nodes. All of them read the
// whole store (get_degrees also the current selection) and change nothing.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/algorithms/components.h"
#include "graph/algorithms/degrees.h"
#include "graph/algorithms/path_ends.h"
#include "graph/algorithms/path_search.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/convert/path_results.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Each two-node method reads its type and id arguments through path_ends, which builds a NodeKey
// per end and resolves both with find_path_ends, then runs a search on the store. The result goes
// to a converter from path_results. The IdRoute differs by caller: shortest_path, are_connected
// and all_paths pass TypeScan, while the length, ids and indices variants pass IdLookup.
// connected_components and get_degrees skip path_ends and work on the whole graph or the
// selection. kRows binds each Python name to its signature text, Borrow mode, function and
// docstring, and kPathMethods exposes the table.
const DirGraph& store(GraphObject* self) {
    return *self->record.inner;
}

// The four leading parameters shared by the two-node methods.
NodePair path_ends(GraphObject* self, PyObject* const* args, IdRoute route) {
    // Arguments are read by position: args[0] to args[3] must stay in the order of kTwoNodes
    // (source_type, source_id, target_type, target_id), and each id goes through py_to_lookup_id
    // before lookup.
    NodeKey source{arg_str(args[0], "source_type"), py_to_lookup_id(args[1])};
    NodeKey target{arg_str(args[2], "target_type"), py_to_lookup_id(args[3])};
    // The route tells find_path_ends how to locate each key, so two callers with the same keys can
    // take different lookup paths.
    return find_path_ends(store(self), source, target, route);
}

PyObject* m_shortest_path(GraphObject* self, PyObject* const* args) {
    // TypeScan here, while shortest_path_ids and shortest_path_indices run the same
    // bfs_shortest_path but resolve their ends with IdLookup.
    const auto [source, target] = path_ends(self, args, IdRoute::TypeScan);
    const auto found = bfs_shortest_path(store(self), source, target);
    // An empty result means no path joins the two nodes; Py_RETURN_NONE returns a new reference to
    // None.
    if (!found) Py_RETURN_NONE;
    // describe_path needs the store to turn the node indices of found->path into per-node entries
    // before path_to_py builds the Python dict.
    return path_to_py(describe_path(store(self), found->path));
}

PyObject* m_shortest_path_length(GraphObject* self, PyObject* const* args) {
    const auto [source, target] = path_ends(self, args, IdRoute::IdLookup);
    // bfs_path_length yields only a hop count, so no path vector is built for this method.
    const auto hops = bfs_path_length(store(self), source, target);
    // The test is on presence, not value: a hop count of 0 is a present optional and returns the
    // int 0, while only an empty result gives None.
    if (!hops) Py_RETURN_NONE;
    return py_u64(*hops);
}

PyObject* m_shortest_path_ids(GraphObject* self, PyObject* const* args) {
    const auto [source, target] = path_ends(self, args, IdRoute::IdLookup);
    const auto found = bfs_shortest_path(store(self), source, target);
    if (!found) Py_RETURN_NONE;
    // path_ids_to_py takes the store because it reads each node's id, unlike path_indices_to_py.
    return path_ids_to_py(store(self), found->path);
}

PyObject* m_shortest_path_indices(GraphObject* self, PyObject* const* args) {
    const auto [source, target] = path_ends(self, args, IdRoute::IdLookup);
    const auto found = bfs_shortest_path(store(self), source, target);
    if (!found) Py_RETURN_NONE;
    // Only the path goes to the converter, so the raw node indices pass through with no store
    // lookup.
    return path_indices_to_py(found->path);
}

PyObject* m_are_connected(GraphObject* self, PyObject* const* args) {
    const auto [source, target] = path_ends(self, args, IdRoute::TypeScan);
    // nodes_are_connected returns a plain truth value, which py_bool wraps; there is no None case
    // here.
    return py_bool(nodes_are_connected(store(self), source, target));
}

PyObject* m_all_paths(GraphObject* self, PyObject* const* args) {
    // max_hops is the fifth positional argument; an absent or None value gives value_or(5), so
    // five hops at most.
    const uint64_t max_hops = arg_opt_count(args[4], "max_hops").value_or(5);
    const auto [source, target] = path_ends(self, args, IdRoute::TypeScan);
    // The list from find_all_paths goes straight to path_list_to_py, which needs the store to
    // describe every path in it.
    return path_list_to_py(store(self), find_all_paths(store(self), source, target, max_hops));
}

PyObject* m_shortest_path_lengths_batch(GraphObject* self, PyObject* const* args) {
    // One node_type covers every id in pairs; there is no per-pair type.
    const std::string node_type = arg_str(args[0], "node_type");
    std::vector<std::pair<LookupId, LookupId>> ids;
    for (const auto& [source, target] : arg_pairs(args[1], "pairs")) {
        // Polled once per pair, so a long pairs sequence can be interrupted while it is being
        // converted.
        poll_cancellation();
        // get() lends the Python objects held by each pair to py_to_lookup_id.
        ids.emplace_back(py_to_lookup_id(source.get()), py_to_lookup_id(target.get()));
    }
    // Every pair is resolved here before batch_shortest_path_lengths runs, so a lookup failure
    // stops the call before any search starts.
    const std::vector<NodePair> ends = find_pair_ends(store(self), node_type, ids);
    // lengths_to_py receives the batch result, one entry per resolved pair.
    return lengths_to_py(batch_shortest_path_lengths(store(self), ends));
}

PyObject* m_connected_components(GraphObject* self, PyObject* const* args) {
    // weak defaults to true when absent or None, so the default is weakly connected components.
    const bool weak = arg_opt_bool(args[0], "weak").value_or(true);
    const bool titles_only = arg_opt_bool(args[1], "titles_only").value_or(false);
    const DirGraph& graph = store(self);
    // The ternary picks the algorithm; titles_only only changes how components_to_py renders each
    // node.
    return components_to_py(
        graph, weak ? weakly_connected_components(graph) : strongly_connected_components(graph),
        titles_only);
}

PyObject* m_get_degrees(GraphObject* self, PyObject* const*) {
    // The only method in this file that reads the selection; node_objects is passed alongside the
    // store for building the result.
    return degrees_to_py(store(self), self->node_objects,
                         selection_degrees(store(self), *self->record.selection));
}

// Shared signature text for the five methods that take just the two node ends; all_paths has its
// own because of max_hops.
constexpr const char* kTwoNodes = "(source_type, source_id, target_type, target_id)";

// Every row uses Borrow::Shared, consistent with none of these functions writing to the store.
const MethodRow kRows[] = {
    {"shortest_path", kTwoNodes, Borrow::Shared, m_shortest_path,
     "Find the shortest path between two nodes.\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "Connections are followed in both directions. Each node is found by its type\n"
     "and its id: by a scan of the type, or in constant time once build_id_indices()\n"
     "has built the type's id index (while no two of its nodes share an id), which\n"
     "pays off for repeated lookups. Returns a dict with \"path\" (a {\"type\",\n"
     "\"title\", \"id\"} dict per node, first to last; a title that is not text shows as\n"
     "its kind and value, such as \"UniqueId(1)\"), \"connections\" (the connection\n"
     "type of each hop) and \"length\" (the number of hops), or None when no path\n"
     "exists. A node that cannot be found raises ValueError."},
    {"shortest_path_length", kTwoNodes, Borrow::Shared, m_shortest_path_length,
     "Get just the length (hop count) of the shortest path between two nodes.\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "Connections are followed in both directions; the nodes are found through the\n"
     "type's id index when it has one, else by a scan of the type: build_id_indices()\n"
     "makes repeated lookups constant time. Returns the hop count (0 for a node and\n"
     "itself), or None when no path exists. A node that cannot be found raises\n"
     "ValueError."},
    {"shortest_path_lengths_batch", "(node_type, pairs)", Borrow::Shared,
     m_shortest_path_lengths_batch,
     "Batch shortest path lengths \xe2\x80\x94 computes distances for multiple pairs at once.\n\n"
     "node_type: the type of every node named in pairs.\n"
     "pairs: a sequence of (source_id, target_id) tuples.\n"
     "Returns one hop count (or None when unreachable) per pair, in order. Every id\n"
     "is looked up before any search runs; one that is missing raises ValueError."},
    {"shortest_path_ids", kTwoNodes, Borrow::Shared, m_shortest_path_ids,
     "Get just the node IDs along the shortest path between two nodes.\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "The same path as shortest_path; the nodes are found as by\n"
     "shortest_path_length (build_id_indices() makes repeated lookups constant time).\n"
     "Returns the list of the ids of its nodes, first to last, or None when no path\n"
     "exists. A node that cannot be found raises ValueError."},
    {"shortest_path_indices", kTwoNodes, Borrow::Shared, m_shortest_path_indices,
     "Get just the raw graph indices along the shortest path between two nodes.\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "The same path as shortest_path; the nodes are found as by\n"
     "shortest_path_length (build_id_indices() makes repeated lookups constant time).\n"
     "Returns the list of the node indices of its nodes, first to last, or None when\n"
     "no path exists. A node that cannot be found raises ValueError."},
    {"all_paths", "(source_type, source_id, target_type, target_id, max_hops)", Borrow::Shared,
     m_all_paths,
     "Find all paths between two nodes up to a maximum number of hops.\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "Connections are followed in both directions; no path visits a node twice.\n"
     "max_hops: the longest path to list, in hops (None: 5).\n"
     "Returns a list of path dicts shaped as shortest_path's, in depth-first order.\n"
     "The number of paths can grow very fast with max_hops. The nodes are found as\n"
     "by shortest_path (build_id_indices() makes repeated lookups constant time). A\n"
     "node that cannot be found raises ValueError."},
    {"connected_components", "(weak=None, titles_only=None)", Borrow::Shared,
     m_connected_components,
     "Split the whole graph into connected components.\n\n"
     "weak: True or None ignores connection directions (largest component first);\n"
     "False follows them (strongly connected components, each listed before the\n"
     "components with connections into it).\n"
     "titles_only: True lists each node's title (\"\" when it is no str); otherwise\n"
     "a {\"type\", \"title\", \"id\"} dict per node.\n"
     "Returns a list of components, each a list of nodes."},
    {"are_connected", kTwoNodes, Borrow::Shared, m_are_connected,
     "Check if two nodes are connected (directly or indirectly).\n\n"
     "source_type, source_id: the type and id of the node the path starts from.\n"
     "target_type, target_id: the type and id of the node it ends at.\n"
     "Connections are followed in both directions; the nodes are found as by\n"
     "shortest_path (build_id_indices() makes repeated lookups constant time).\n"
     "Returns True when a path joins the two nodes (a node is connected to itself),\n"
     "else False. A node that cannot be found raises ValueError."},
    {"get_degrees", "()", Borrow::Shared, m_get_degrees,
     "Count the connections of every node of the current selection.\n\n"
     "Every connection counts, whatever its other end (a self-loop twice).\n"
     "Returns a dict from node title to degree; nodes sharing a title share a key, and a\n"
     "title that is not text shows as its kind and value, such as 'UniqueId(1)'."},
};

}  // namespace

// kPathMethods wraps kRows so the rows can be registered as one family.
const MethodFamily kPathMethods{kRows};

}  // namespace tw::py
