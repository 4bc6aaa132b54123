#include "python/convert/measures.h"

#include <algorithm>
#include <vector>

#include "python/convert/dict_builder.h"
#include "python/convert/read_outs.h"
#include "python/convert/values.h"
#include "python/module_state.h"

namespace tw::py {
namespace {

const ResultKeys& keys() {
    return module_state().keys;
}

// A new reference to the node's title if it is a str, else to the empty str.
PyObject* title_text(const DirGraph& graph, NodeIndex n) {
    const Value& title = graph.node_title(n);
    if (title.kind() == ValueKind::String) return py_str(title.as_string());
    return check(PyUnicode_FromStringAndSize("", 0));
}

// "type", "title" and "id" of a node.
PyRef node_entry(const DirGraph& graph, NodeDictMaker& names, NodeIndex n) {
    const ResultKeys& k = keys();
    PyRef dict = new_dict();
    check_status(PyDict_SetItem(dict.get(), k.type, names.name_str(graph.node_type(n))));
    dict_set(dict.get(), k.title, title_text(graph, n));
    dict_set(dict.get(), k.id, check(value_to_py(graph.node_id(n))));
    return dict;
}

size_t taken(const ScoreList& scores, std::optional<uint64_t> top_k) {
    return top_k ? size_t(std::min<uint64_t>(*top_k, scores.size())) : scores.size();
}

}  // namespace

PyObject* scores_to_py_list(const DirGraph& graph, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    const GcPause pause;
    NodeDictMaker names(graph);
    PyRef list = new_list(static_cast<Py_ssize_t>(count));
    for (size_t i = 0; i < count; ++i) {
        PyRef entry = node_entry(graph, names, scores[i].node);
        dict_set(entry.get(), keys().score, py_float(scores[i].score));
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry.release());
    }
    return list.release();
}

PyObject* scores_to_py_dict(const DirGraph& graph, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    PyRef dict = new_dict();
    for (size_t i = 0; i < count; ++i) {
        PyRef title(title_text(graph, scores[i].node));
        dict_set(dict.get(), title.get(), py_float(scores[i].score));
    }
    return dict.release();
}

PyObject* community_result_to_py(const DirGraph& graph, const CommunityResult& result) {
    // Members grouped by community, each group in assignment (node index) order.
    std::vector<uint64_t> start(size_t(result.num_communities) + 1, 0);
    for (const auto& a : result.assignments) ++start[a.community + 1];
    for (uint32_t c = 0; c < result.num_communities; ++c) start[c + 1] += start[c];
    std::vector<NodeIndex> members(result.assignments.size());
    std::vector<uint64_t> next(start.begin(), start.end() - 1);
    for (const auto& a : result.assignments) members[next[a.community]++] = a.node;

    const GcPause pause;
    NodeDictMaker names(graph);
    PyRef communities = new_dict();
    for (uint32_t c = 0; c < result.num_communities; ++c) {
        PyRef list = new_list(static_cast<Py_ssize_t>(start[c + 1] - start[c]));
        for (uint64_t at = start[c]; at < start[c + 1]; ++at) {
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(at - start[c]),
                            node_entry(graph, names, members[at]).release());
        }
        PyRef key(py_u64(c));
        check_status(PyDict_SetItem(communities.get(), key.get(), list.get()));
    }
    PyRef dict = new_dict();
    dict_set(dict.get(), "communities", communities.release());
    dict_set(dict.get(), "modularity", py_float(result.modularity));
    dict_set(dict.get(), "num_communities", py_u64(result.num_communities));
    return dict.release();
}

}  // namespace tw::py
