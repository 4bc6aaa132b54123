// Centrality measures and community detection over the whole graph.
#include "graph/algorithms/centrality.h"
#include "graph/algorithms/communities.h"
#include "graph/algorithms/pagerank.h"
#include "python/args.h"
#include "python/convert/measures.h"
#include "python/methods.h"

namespace tw::py {
namespace {

const DirGraph& store(const GraphObject* self) {
    return *self->record.inner;
}

// The result arguments of the four centrality methods, converted before the
// measure runs so that a bad one fails at once.
struct RankedOutput {
    std::optional<uint64_t> top_k;
    bool as_dict;

    RankedOutput(PyObject* top_k_arg, PyObject* as_dict_arg)
        : top_k(arg_opt_count(top_k_arg, "top_k")),
          as_dict(arg_opt_bool(as_dict_arg, "as_dict").value_or(false)) {}
    PyObject* to_py(const GraphObject* self, const ScoreList& scores) const {
        return as_dict ? scores_to_py_dict(store(self), scores, top_k)
                       : scores_to_py_list(store(self), scores, top_k);
    }
};

}  // namespace

PyObject* m_betweenness_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    const auto sample_size = arg_opt_count(args[1], "sample_size");
    const RankedOutput output(args[2], args[3]);
    return output.to_py(self, compute_betweenness_centrality(store(self), normalized, sample_size));
}

PyObject* m_pagerank(GraphObject* self, PyObject* const* args) {
    const double damping_factor = arg_opt_float(args[0], "damping_factor").value_or(0.85);
    const uint64_t max_iterations = arg_opt_count(args[1], "max_iterations").value_or(100);
    const double tolerance = arg_opt_float(args[2], "tolerance").value_or(1e-6);
    const RankedOutput output(args[3], args[4]);
    return output.to_py(
        self, compute_pagerank(store(self), damping_factor, max_iterations, tolerance).scores);
}

PyObject* m_degree_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    const RankedOutput output(args[1], args[2]);
    return output.to_py(self, compute_degree_centrality(store(self), normalized));
}

PyObject* m_closeness_centrality(GraphObject* self, PyObject* const* args) {
    const bool normalized = arg_opt_bool(args[0], "normalized").value_or(true);
    const RankedOutput output(args[1], args[2]);
    return output.to_py(self, compute_closeness_centrality(store(self), normalized));
}

PyObject* m_louvain_communities(GraphObject* self, PyObject* const* args) {
    const auto weight_property = arg_opt_str(args[0], "weight_property");
    const double resolution = arg_opt_float(args[1], "resolution").value_or(1.0);
    return community_result_to_py(
        store(self), compute_louvain_communities(store(self), weight_property, resolution));
}

PyObject* m_label_propagation(GraphObject* self, PyObject* const* args) {
    const uint64_t max_iterations = arg_opt_count(args[0], "max_iterations").value_or(100);
    return community_result_to_py(store(self),
                                  compute_label_propagation(store(self), max_iterations));
}

namespace {

const MethodRow kRows[] = {
    {"betweenness_centrality", "(normalized=None, sample_size=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_betweenness_centrality,
     "Betweenness centrality of every node, highest first.\n\n"
     "Counts the shortest paths along connection directions that pass through\n"
     "each node. normalized (default True) divides by (n - 1)(n - 2);\n"
     "sample_size k takes only the first k nodes as path sources and scales the\n"
     "result by n / k. Returns a list of {type, title, id, score}, cut to top_k,\n"
     "or with as_dict=True a dict from title to score."},
    {"pagerank",
     "(damping_factor=None, max_iterations=None, tolerance=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_pagerank,
     "PageRank of every node, highest first.\n\n"
     "Power iteration with damping_factor (default 0.85) for at most\n"
     "max_iterations (default 100) rounds, stopping once the ranks change by\n"
     "less than tolerance (default 1e-6) in sum. Parallel connections each\n"
     "carry a share. Returns a list of {type, title, id, score}, cut to top_k,\n"
     "or with as_dict=True a dict from title to score."},
    {"degree_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_degree_centrality,
     "Degree centrality of every node, highest first.\n\n"
     "Counts connection ends (in and out; a self-loop counts twice); normalized\n"
     "(default True) divides by n - 1. Returns a list of {type, title, id,\n"
     "score}, cut to top_k, or with as_dict=True a dict from title to score."},
    {"closeness_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_closeness_centrality,
     "Closeness centrality of every node, highest first.\n\n"
     "From the r nodes that reach a node along connection directions at total\n"
     "distance s, the score is (r - 1) / s; normalized (default True) scales it\n"
     "by (r - 1) / (n - 1). Returns a list of {type, title, id, score}, cut to\n"
     "top_k, or with as_dict=True a dict from title to score."},
    {"louvain_communities", "(weight_property=None, resolution=None)", Borrow::Shared,
     m_louvain_communities,
     "Communities by Louvain local moving, connections taken as undirected.\n\n"
     "weight_property names a numeric connection property (default: every\n"
     "connection weighs 1); resolution (default 1.0) favours smaller\n"
     "communities when larger. Returns {communities: {id: [{type, title, id}]},\n"
     "modularity, num_communities}; node 0 is in community 0."},
    {"label_propagation", "(max_iterations=None)", Borrow::Shared, m_label_propagation,
     "Communities by label propagation, connections taken as undirected.\n\n"
     "Each node takes its neighbours' most frequent label, for at most\n"
     "max_iterations (default 100) passes. Returns {communities: {id: [{type,\n"
     "title, id}]}, modularity, num_communities}."},
};

}  // namespace

const MethodFamily kCentralityMethods{kRows};

}  // namespace tw::py
