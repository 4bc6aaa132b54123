// The Python result of match_pattern: one dict per match, variable name to
// its binding dict.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "graph/pattern/pattern_matcher.h"
#include "python/convert/read_outs.h"
#include "python/py_ref.h"

namespace tw::py {

// Collects matches as they come; throws PyErrorAlreadySet when the
// interpreter fails, leaving the partial list to be released.
class PatternMatchList {
  public:
    explicit PatternMatchList(const DirGraph& graph);

    void add(const PatternMatch& match);
    PyObject* release() { return list_.release(); }

  private:
    PyObject* node_dict(NodeIndex n);
    PyObject* edge_dict(const EdgeBinding& edge);
    PyObject* path_dict(const PathBinding& path);

    const DirGraph& graph_;
    NodeDictMaker names_;
    PyRef list_;
    std::vector<PyRef> variable_keys_;
};

}  // namespace tw::py
