// The Python title text and id object of each node, kept from one result to
// the next.
//
// Read-outs that show every node (the centrality lists and dicts, the
// communities) would otherwise make two new objects per node on every call,
// which costs more than the rest of the entry. An object is handed out again
// only while the node's stored title (or id) is the very Value it was made
// from: the cache keeps a copy of that Value, so a text block it compares
// against cannot be freed and reused for other characters. A title that is
// not a str shows as the empty str; Float64 ids are made anew each time, as
// one float object for two NaN ids of different calls would make the
// results compare equal where they did not. Only the first 131,072 node
// slots are kept (about 18 MB at most).
//
// One per graph object, used only with the interpreter lock held and never
// while Python code runs, so no two calls fill it at once. Every function
// returns a new reference or throws PyErrorAlreadySet.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "graph/store/dir_graph.h"
#include "python/py_ref.h"

namespace tw::py {

class NodeObjects {
  public:
    // The node's title if it is a str, else the empty str.
    [[gnu::always_inline]] PyObject* title_text(const DirGraph& graph, NodeIndex n) {
        if (n < entries_.size()) {
            const Entry& e = entries_[n];
            if (e.title_text && e.title.identical(graph.node_title(n))) {
                return Py_NewRef(e.title_text.get());
            }
        }
        return new_title_text(graph, n);
    }
    // value_to_py of the node's id.
    [[gnu::always_inline]] PyObject* id(const DirGraph& graph, NodeIndex n) {
        if (n < entries_.size()) {
            const Entry& e = entries_[n];
            if (e.id && e.id_value.identical(graph.node_id(n))) return Py_NewRef(e.id.get());
        }
        return new_id(graph, n);
    }

    // Starts loading what title_text and id read for `n`, for callers that
    // take the nodes in an order of their own: the entry first, and a few
    // nodes later, once it is in, the objects it holds.
    [[gnu::always_inline]] void prefetch_entry(NodeIndex n) const noexcept {
        if (n >= entries_.size()) return;
        // An entry may straddle two cache lines.
        __builtin_prefetch(&entries_[n]);
        __builtin_prefetch(reinterpret_cast<const char*>(&entries_[n]) + sizeof(Entry) - 1);
    }
    [[gnu::always_inline]] void prefetch_objects(NodeIndex n) const noexcept {
        if (n >= entries_.size()) return;
        __builtin_prefetch(entries_[n].title_text.get());
        __builtin_prefetch(entries_[n].id.get());
    }

  private:
    struct Entry {
        Value title;  // what title_text was made from
        Value id_value;
        PyRef title_text;
        PyRef id;  // null for a Float64 id
    };
    // Make the object and keep it in the node's entry.
    PyObject* new_title_text(const DirGraph& graph, NodeIndex n);
    PyObject* new_id(const DirGraph& graph, NodeIndex n);
    Entry& entry(const DirGraph& graph, NodeIndex n);

    std::vector<Entry> entries_;
};

}  // namespace tw::py
