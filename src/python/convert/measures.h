// Python results of the centrality measures and community detection.
//
// Node entries show the node's title only when it is a str; any other title
// shows as the empty text. `objects` is the graph object's cache of the
// titles and ids shown (see NodeObjects). Every function returns a new reference or throws
// PyErrorAlreadySet.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>

#include "graph/algorithms/communities.h"
#include "graph/algorithms/node_scores.h"
#include "python/convert/node_objects.h"

namespace tw::py {

// The first `top_k` ranked entries (all when absent), each a dict with
// "type", "title", "id" and "score".
PyObject* scores_to_py_list(const DirGraph& graph, NodeObjects& objects, const ScoreList& scores,
                            std::optional<uint64_t> top_k);

// Title to score for the first `top_k` ranked entries. Equal titles share
// one key: it keeps the place of the first of them and the score of the last.
PyObject* scores_to_py_dict(const DirGraph& graph, NodeObjects& objects, const ScoreList& scores,
                            std::optional<uint64_t> top_k);

// {"communities": {id: [{"type", "title", "id"}, ...]}, "modularity",
// "num_communities"}, the ids ascending and each list in node index order.
PyObject* community_result_to_py(const DirGraph& graph, NodeObjects& objects,
                                 const CommunityResult& result);

}  // namespace tw::py
