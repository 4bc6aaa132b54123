// Centrality measures and community detection over the whole graph.
#include "graph/algorithms/centrality.h"
#include "graph/algorithms/communities.h"
#include "graph/algorithms/pagerank.h"
#include "python/args.h"
#include "python/convert/measures.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// All six methods here read the graph through this reference and never write to it, which matches
// the Borrow::Shared mode each of them has in the table below.
const DirGraph& store(const GraphObject* self) {
    return *self->record.inner;
}

// The result arguments of the four centrality methods, converted before the
// measure runs so that a bad one fails at once.
struct RankedOutput {
    // Left empty when top_k is None and handed to the converters unchanged, so the decision about
    // how many entries to keep is made there.
    std::optional<uint64_t> top_k;
    // False unless the caller passes a true as_dict, so the list form is the default.
    bool as_dict;

    // Each centrality method constructs this before it calls its compute_* function, so a bad
    // top_k or as_dict raises before any of the measure's work is done.
    RankedOutput(PyObject* top_k_arg, PyObject* as_dict_arg)
        : top_k(arg_opt_count(top_k_arg, "top_k")),
          as_dict(arg_opt_bool(as_dict_arg, "as_dict").value_or(false)) {}
    // The dict and list converters receive the same graph, node objects, scores and top_k; only
    // the shape of the Python result depends on as_dict.
    PyObject* to_py(GraphObject* self, const ScoreList& scores) const {
        return as_dict ? scores_to_py_dict(store(self), self->node_objects, scores, top_k)
                       : scores_to_py_list(store(self), self->node_objects, scores, top_k);
    }
};

}  // namespace

// The args slots follow the row's signature: normalized, sample_size, top_k, as_dict. The
// RankedOutput takes the last two slots.
PyObject* m_betweenness_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    // An empty sample_size is passed through as is rather than given a default; the measure
    // receives the optional and chooses what to do with it.
    const auto sample_size = arg_opt_count(args[1], "sample_size");
    const RankedOutput output(args[2], args[3]);
    // The measure runs only once every argument has converted, so a conversion error never leaves
    // half-computed work behind.
    return output.to_py(self, compute_betweenness_centrality(store(self), normalized, sample_size));
}

PyObject* m_pagerank(GraphObject* self, PyObject* const* args) {
    // Each None argument gets its default here (0.85, 100 and 1e-6), so compute_pagerank always
    // receives concrete values.
    const double damping_factor = arg_opt_float(args[0], "damping_factor").value_or(0.85);
    const uint64_t max_iterations = arg_opt_count(args[1], "max_iterations").value_or(100);
    const double tolerance = arg_opt_float(args[2], "tolerance").value_or(1e-6);
    const RankedOutput output(args[3], args[4]);
    // compute_pagerank returns a result structure, and only its scores member is converted and
    // returned to Python.
    return output.to_py(
        self, compute_pagerank(store(self), damping_factor, max_iterations, tolerance).scores);
}

// Unlike betweenness, this takes no sample_size, so top_k and as_dict move down to slots 1 and 2.
PyObject* m_degree_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    const RankedOutput output(args[1], args[2]);
    return output.to_py(self, compute_degree_centrality(store(self), normalized));
}

// The argument layout is the same as for degree centrality: normalized, then the two output slots.
PyObject* m_closeness_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    const RankedOutput output(args[1], args[2]);
    return output.to_py(self, compute_closeness_centrality(store(self), normalized));
}

// Community methods have no top_k or as_dict; their result is converted by community_result_to_py,
// which uses the same node objects.
PyObject* m_louvain_communities(GraphObject* self, PyObject* const* args) {
    // Left empty when not given, and the empty optional is passed straight to the algorithm.
    const auto weight_property = arg_opt_str(args[0], "weight_property");
    const double resolution = arg_opt_float(args[1], "resolution").value_or(1.0);
    return community_result_to_py(
        store(self), self->node_objects,
        compute_louvain_communities(store(self), weight_property, resolution));
}

PyObject* m_label_propagation(GraphObject* self, PyObject* const* args) {
    // When max_iterations is None the default of 100 passes is used.
    const uint64_t max_iterations = arg_opt_count(args[0], "max_iterations").value_or(100);
    return community_result_to_py(store(self), self->node_objects,
                                  compute_label_propagation(store(self), max_iterations));
}

namespace {

// Each row gives the Python name, the text signature, the borrow mode, the C++ function and the
// docstring. The order of parameters in the signature is the order of the args slots that the
// function reads.
const MethodRow kRows[] = {
    {"betweenness_centrality", "(normalized=None, sample_size=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_betweenness_centrality,
     "Betweenness centrality of every node over shortest paths along directions.\n"
     "\n"
     "normalized: divide by (n - 1)(n - 2) (default True).\n"
     "sample_size: take only the first sample_size nodes as path sources and scale\n"
     "    the result by n / sample_size (default all nodes; 0 raises ValueError).\n"
     "top_k: keep only the first top_k entries (default all).\n"
     "as_dict: when True, return {title: score} instead (nodes with equal titles share\n"
     "    one key, holding the last of their scores in rank order).\n"
     "Returns a list of {type, title, id, score}, highest score first; equal scores\n"
     "keep node index order. A title that is not a str shows as ''."},
    {"pagerank",
     "(damping_factor=None, max_iterations=None, tolerance=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_pagerank,
     "PageRank of every node by power iteration.\n"
     "\n"
     "damping_factor: the share of rank passed along connections (default 0.85).\n"
     "max_iterations: the most iterations run (default 100).\n"
     "tolerance: stop once an iteration changes the ranks by less than this in sum\n"
     "    (default 1e-6). Parallel connections each pass a share.\n"
     "top_k: keep only the first top_k entries (default all).\n"
     "as_dict: when True, return {title: score} instead (nodes with equal titles share\n"
     "    one key, holding the last of their scores in rank order).\n"
     "Returns a list of {type, title, id, score}, highest score first; equal scores\n"
     "keep node index order. A title that is not a str shows as ''."},
    {"degree_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_degree_centrality,
     "Degree centrality of every node: its connection ends, in and out.\n"
     "\n"
     "normalized: divide by n - 1 (default True). A self-loop counts twice.\n"
     "top_k: keep only the first top_k entries (default all).\n"
     "as_dict: when True, return {title: score} instead (nodes with equal titles share\n"
     "    one key, holding the last of their scores in rank order).\n"
     "Returns a list of {type, title, id, score}, highest score first; equal scores\n"
     "keep node index order. A title that is not a str shows as ''."},
    {"closeness_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_closeness_centrality,
     "Closeness centrality of every node, from the distances towards it.\n"
     "\n"
     "The r nodes that reach a node along connection directions, at total distance\n"
     "s, give it (r - 1) / s (0 when none reaches it).\n"
     "normalized: scale by (r - 1) / (n - 1) (default True).\n"
     "top_k: keep only the first top_k entries (default all).\n"
     "as_dict: when True, return {title: score} instead (nodes with equal titles share\n"
     "    one key, holding the last of their scores in rank order).\n"
     "Returns a list of {type, title, id, score}, highest score first; equal scores\n"
     "keep node index order. A title that is not a str shows as ''."},
    {"louvain_communities", "(weight_property=None, resolution=None)", Borrow::Shared,
     m_louvain_communities,
     "Communities by one level of Louvain local moving, connections undirected.\n"
     "\n"
     "weight_property: a numeric connection property to weigh connections by\n"
     "    (default: every connection weighs 1; missing or non-numeric values weigh 1).\n"
     "resolution: larger values favour smaller communities (default 1.0).\n"
     "Returns {communities: {id: [{type, title, id}, ...]}, modularity,\n"
     "num_communities}: ids 0, 1, ... by first appearance in node index order, each\n"
     "list in node index order, and the standard modularity of the partition."},
    {"label_propagation", "(max_iterations=None)", Borrow::Shared, m_label_propagation,
     "Communities by label propagation, connections undirected.\n"
     "\n"
     "Each node in turn takes the label most frequent among its neighbours.\n"
     "max_iterations: the most passes over the nodes (default 100).\n"
     "Returns {communities: {id: [{type, title, id}, ...]}, modularity,\n"
     "num_communities}: ids 0, 1, ... by first appearance in node index order, each\n"
     "list in node index order, and the standard modularity of the partition."},
};

}  // namespace

// The family wraps this file's row table so that it can be registered together with the other
// method families.
const MethodFamily kCentralityMethods{kRows};

}  // namespace tw::py
