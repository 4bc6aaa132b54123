#include "python/convert/measures.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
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

// The dicts of one result all hold the same keys in the same order, so each
// is a copy of one made first with None values: the copy takes the key
// table whole, which costs less than inserting into an empty dict key by key.
class EntryDicts {
  public:
    explicit EntryDicts(std::initializer_list<PyObject*> keys) {
        for (PyObject* key : keys) check_status(PyDict_SetItem(shape_.get(), key, Py_None));
    }
    PyRef make() const { return own(PyDict_Copy(shape_.get())); }

  private:
    PyRef shape_ = new_dict();
};

// "type", "title" and "id" of a node, into a dict that holds those keys.
void fill_node_entry(PyObject* dict, const DirGraph& graph, NodeDictMaker& names, NodeIndex n) {
    const ResultKeys& k = keys();
    check_status(PyDict_SetItem(dict, k.type, names.name_str(graph.node_type(n))));
    dict_set(dict, k.title, title_text(graph, n));
    dict_set(dict, k.id, check(value_to_py(graph.node_id(n))));
}

// Ranked entries jump about the store: the node slot of an entry a while
// ahead is fetched first, its title and id cells once the slot is in, and
// the title's text last, so that building an entry seldom waits on memory.
void prefetch_ahead(const DirGraph& graph, const ScoreList& scores, size_t i, size_t count) {
    constexpr size_t kSlotAhead = 24;
    constexpr size_t kCellsAhead = 12;
    constexpr size_t kTextAhead = 4;
    if (i + kSlotAhead < count) graph.prefetch_node(scores[i + kSlotAhead].node);
    if (i + kCellsAhead < count) {
        const NodeIndex n = scores[i + kCellsAhead].node;
        __builtin_prefetch(&graph.node_title(n));
        __builtin_prefetch(&graph.node_id(n));
    }
    if (i + kTextAhead < count) graph.node_title(scores[i + kTextAhead].node).prefetch_payload();
}

// The float of each ranked score. Equal scores sit side by side, and
// measures such as degree give many nodes the same one, so a score equal to
// the one before (bit for bit) shares its object.
class RankedFloats {
  public:
    PyObject* of(double score) {
        if (!last_ || std::bit_cast<uint64_t>(score) != std::bit_cast<uint64_t>(last_score_)) {
            last_ = own(py_float(score));
            last_score_ = score;
        }
        return Py_NewRef(last_.get());
    }

  private:
    PyRef last_;
    double last_score_ = 0.0;
};

size_t taken(const ScoreList& scores, std::optional<uint64_t> top_k) {
    return top_k ? size_t(std::min<uint64_t>(*top_k, scores.size())) : scores.size();
}

}  // namespace

PyObject* scores_to_py_list(const DirGraph& graph, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    const GcPause pause;
    NodeDictMaker names(graph);
    RankedFloats floats;
    const ResultKeys& k = keys();
    const EntryDicts entries{k.type, k.title, k.id, k.score};
    PyRef list = new_list(static_cast<Py_ssize_t>(count));
    for (size_t i = 0; i < count; ++i) {
        prefetch_ahead(graph, scores, i, count);
        PyRef entry = entries.make();
        fill_node_entry(entry.get(), graph, names, scores[i].node);
        dict_set(entry.get(), k.score, floats.of(scores[i].score));
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry.release());
    }
    return list.release();
}

PyObject* scores_to_py_dict(const DirGraph& graph, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    PyRef dict = presized_dict(count);
    RankedFloats floats;
    for (size_t i = 0; i < count; ++i) {
        prefetch_ahead(graph, scores, i, count);
        PyRef title(title_text(graph, scores[i].node));
        dict_set(dict.get(), title.get(), floats.of(scores[i].score));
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
    const ResultKeys& k = keys();
    const EntryDicts entries{k.type, k.title, k.id};
    PyRef communities = new_dict();
    for (uint32_t c = 0; c < result.num_communities; ++c) {
        PyRef list = new_list(static_cast<Py_ssize_t>(start[c + 1] - start[c]));
        for (uint64_t at = start[c]; at < start[c + 1]; ++at) {
            PyRef entry = entries.make();
            fill_node_entry(entry.get(), graph, names, members[at]);
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(at - start[c]), entry.release());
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
