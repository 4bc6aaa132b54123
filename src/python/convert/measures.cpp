#include "python/convert/measures.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "datatypes/cancellation.h"
#include "python/convert/dict_builder.h"
#include "python/convert/read_outs.h"
#include "python/convert/values.h"
#include "python/module_state.h"

namespace tw::py {
namespace {

const ResultKeys& keys() {
    return module_state().keys;
}

// Every entry dict of a result holds the same keys in the same order, and
// many hold the same values as the entry before them: the node type, and in
// ranked lists the score, as equal scores sit side by side. So each entry is
// a copy of one template dict that holds those shared values (and None for
// the rest): the copy takes the key table whole, which costs less than
// inserting key by key, and only the node's own title and id are set in it.
class NodeEntries {
  public:
    NodeEntries(const DirGraph& graph, NodeObjects& objects, bool with_score)
        : graph_(graph), objects_(objects), names_(graph) {
        for (PyObject* key : {keys_.type, keys_.title, keys_.id, keys_.score}) {
            if (key != keys_.score || with_score) {
                check_status(PyDict_SetItem(template_.get(), key, Py_None));
            }
        }
    }

    // The entries made from now on hold `score` (a borrowed reference).
    void set_score(PyObject* score) { share(keys_.score, score_, score); }

    // A new entry dict of node `n`.
    PyRef make(NodeIndex n) {
        const NameId type = graph_.node_type(n);
        if (type != type_name_) {
            share(keys_.type, type_, names_.name_str(type));
            type_name_ = type;
        }
        PyRef entry = own(PyDict_Copy(template_.get()));
        dict_set(entry.get(), keys_.title, objects_.title_text(graph_, n));
        dict_set(entry.get(), keys_.id, objects_.id(graph_, n));
        return entry;
    }

  private:
    // `held` is what the template holds under `key`; the template keeps it
    // alive, so an equal pointer is the same object.
    void share(PyObject* key, PyObject*& held, PyObject* value) {
        if (value == held) return;
        check_status(PyDict_SetItem(template_.get(), key, value));
        held = value;
    }

    const ResultKeys& keys_ = keys();
    const DirGraph& graph_;
    NodeObjects& objects_;
    NodeDictMaker names_;
    PyRef template_ = new_dict();
    NameId type_name_ = kNoIndex;
    PyObject* type_ = nullptr;
    PyObject* score_ = nullptr;
};

// Ranked entries jump about the store: the node slot of an entry a while
// ahead is fetched first, its title and id cells and its cached objects'
// entry once the slot is in, and the objects themselves last, so that
// building an entry seldom waits on memory. Always inlined: a call that
// only prefetches counts as free of effects and is dropped.
[[gnu::always_inline]] inline void prefetch_ahead(const DirGraph& graph, const NodeObjects& objects,
                                                  const ScoreList& scores, size_t i, size_t count) {
    constexpr size_t kSlotAhead = 24;
    constexpr size_t kCellsAhead = 12;
    constexpr size_t kObjectsAhead = 4;
    if (i + kSlotAhead < count) graph.prefetch_node(scores[i + kSlotAhead].node);
    if (i + kCellsAhead < count) {
        const NodeIndex n = scores[i + kCellsAhead].node;
        __builtin_prefetch(&graph.node_title(n));
        __builtin_prefetch(&graph.node_id(n));
        objects.prefetch_entry(n);
    }
    if (i + kObjectsAhead < count) objects.prefetch_objects(scores[i + kObjectsAhead].node);
}

// The float of each ranked score. Equal scores sit side by side, and
// measures such as degree give many nodes the same one, so a score equal to
// the one before (bit for bit) shares its object.
class RankedFloats {
  public:
    // Borrowed: valid until the next call.
    PyObject* of(double score) {
        if (!last_ || std::bit_cast<uint64_t>(score) != std::bit_cast<uint64_t>(last_score_)) {
            last_ = own(py_float(score));
            last_score_ = score;
        }
        return last_.get();
    }

  private:
    PyRef last_;
    double last_score_ = 0.0;
};

size_t taken(const ScoreList& scores, std::optional<uint64_t> top_k) {
    return top_k ? size_t(std::min<uint64_t>(*top_k, scores.size())) : scores.size();
}

}  // namespace

PyObject* scores_to_py_list(const DirGraph& graph, NodeObjects& objects, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    const GcPause pause;
    NodeEntries entries(graph, objects, true);
    RankedFloats floats;
    return counted_list(count,
                        [&](size_t i) {
                            prefetch_ahead(graph, objects, scores, i, count);
                            entries.set_score(floats.of(scores[i].score));
                            return entries.make(scores[i].node).release();
                        })
        .release();
}

PyObject* scores_to_py_dict(const DirGraph& graph, NodeObjects& objects, const ScoreList& scores,
                            std::optional<uint64_t> top_k) {
    const size_t count = taken(scores, top_k);
    PyRef dict = presized_dict(count);
    RankedFloats floats;
    for (size_t i = 0; i < count; ++i) {
        poll_cancellation();
        prefetch_ahead(graph, objects, scores, i, count);
        PyRef title(objects.title_text(graph, scores[i].node));
        dict_set(dict.get(), title.get(), Py_NewRef(floats.of(scores[i].score)));
    }
    return dict.release();
}

PyObject* community_result_to_py(const DirGraph& graph, NodeObjects& objects,
                                 const CommunityResult& result) {
    // Members grouped by community, each group in assignment (node index) order.
    std::vector<uint64_t> start(size_t(result.num_communities) + 1, 0);
    for (const auto& a : result.assignments) ++start[a.community + 1];
    for (uint32_t c = 0; c < result.num_communities; ++c) start[c + 1] += start[c];
    std::vector<NodeIndex> members(result.assignments.size());
    std::vector<uint64_t> next(start.begin(), start.end() - 1);
    for (const auto& a : result.assignments) members[next[a.community]++] = a.node;

    const GcPause pause;
    NodeEntries entries(graph, objects, false);
    PyRef communities = new_dict();
    for (uint32_t c = 0; c < result.num_communities; ++c) {
        PyRef list = counted_list(start[c + 1] - start[c], [&](size_t i) {
            return entries.make(members[start[c] + i]).release();
        });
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
