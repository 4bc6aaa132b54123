/*
 * Builds the Python result of a pattern search: a list with one dict per match, mapping each
 * variable name to a binding dict. PatternMatchList is fed one match at a time through add, which
 * sends each binding by kind to node_dict, edge_dict or path_dict. The key strs are interned on
 * first use in a function-local static BindingKeys and are never released. Type and connection
 * names are interned, borrowed strs from the NodeDictMaker, which keeps each one for as long as
 * the list builder lives.
 */
#include "python/convert/pattern_matches.h"

#include "datatypes/value_ops.h"
#include "python/convert/dict_builder.h"
#include "python/convert/values.h"

namespace tw::py {
namespace {

struct BindingKeys {
    PyObject* type;
    PyObject* title;
    PyObject* id;
    PyObject* properties;
    PyObject* connection_type;
    PyObject* source_idx;
    PyObject* target_idx;
    PyObject* hops;
    PyObject* path;
    PyObject* node_idx;
};

const BindingKeys& keys() {
    // A function-local static: if check throws while the keys are made, the initialisation does
    // not count as done and runs again on the next call.
    static const BindingKeys k{
        check(PyUnicode_InternFromString("type")),
        check(PyUnicode_InternFromString("title")),
        check(PyUnicode_InternFromString("id")),
        check(PyUnicode_InternFromString("properties")),
        check(PyUnicode_InternFromString("connection_type")),
        check(PyUnicode_InternFromString("source_idx")),
        check(PyUnicode_InternFromString("target_idx")),
        check(PyUnicode_InternFromString("hops")),
        check(PyUnicode_InternFromString("path")),
        check(PyUnicode_InternFromString("node_idx")),
    };
    return k;
}

// Sets a borrowed value under `key`.
void put_borrowed(PyObject* dict, PyObject* key, PyObject* value) {
    // PyDict_SetItem adds its own reference, so a borrowed value such as an interned name from
    // names_ is stored without taking over the caller's count.
    check_status(PyDict_SetItem(dict, key, value));
}

}  // namespace

PatternMatchList::PatternMatchList(const DirGraph& graph)
    : graph_(graph), names_(graph), list_(new_list(0)) {}

void PatternMatchList::add(const PatternMatch& match) {
    // The variable strs of the previous match are kept whenever the count of variables is
    // unchanged, so most matches skip making their names again.
    if (variable_keys_.size() != match.variables.size()) {
        variable_keys_.clear();
        for (const std::string& name : match.variables) variable_keys_.push_back(own(py_str(name)));
    }
    PyRef dict = new_dict();
    // Binding v is stored under variable_keys_[v], the name at the same position in
    // match.variables.
    for (size_t v = 0; v < match.bindings.size(); ++v) {
        const MatchBinding& binding = match.bindings[v];
        PyObject* value = nullptr;
        switch (binding.kind) {
            case BindingKind::Node:
                value = node_dict(binding.node);
                break;
            case BindingKind::Edge:
                value = edge_dict(binding.edge);
                break;
            case BindingKind::Path:
                value = path_dict(binding.path);
                break;
        }
        dict_set(dict.get(), variable_keys_[v].get(), value);
    }
    check_status(PyList_Append(list_.get(), dict.get()));
}

PyObject* PatternMatchList::node_dict(NodeIndex n) {
    const BindingKeys& k = keys();
    PyRef dict = new_dict();
    put_borrowed(dict.get(), k.type, names_.name_str(graph_.node_type(n)));
    // value_key_text gives every title a text form, so the title is always a str here, even when
    // the stored title is not a String.
    dict_set(dict.get(), k.title, py_str(value_key_text(graph_.node_title(n))));
    dict_set(dict.get(), k.id, check(value_to_py(graph_.node_id(n))));
    // node_properties leaves out the node's own fields, which are already written above.
    dict_set(dict.get(), k.properties, names_.node_properties(n));
    return dict.release();
}

// The step's ends, as the pattern's arrow reads.
PyObject* PatternMatchList::edge_dict(const EdgeBinding& edge) {
    const BindingKeys& k = keys();
    PyRef dict = new_dict();
    put_borrowed(dict.get(), k.connection_type, names_.name_str(edge.connection_type));
    // Both ends are node indices as the pattern's step reads them, which can differ from the
    // stored edge's direction.
    dict_set(dict.get(), k.source_idx, py_u64(edge.step_source));
    dict_set(dict.get(), k.target_idx, py_u64(edge.step_target));
    dict_set(dict.get(), k.properties, names_.edge_properties(edge.edge));
    return dict.release();
}

PyObject* PatternMatchList::path_dict(const PathBinding& path) {
    const BindingKeys& k = keys();
    // Each step dict pairs a node index with a connection type name; hops is the count of these
    // steps.
    PyRef steps = filled_list(path.steps.size(), [&](size_t i) {
        PyRef step = new_dict();
        dict_set(step.get(), k.node_idx, py_u64(path.steps[i].node));
        put_borrowed(step.get(), k.connection_type, names_.name_str(path.steps[i].connection_type));
        return step.release();
    });
    PyRef dict = new_dict();
    dict_set(dict.get(), k.source_idx, py_u64(path.source));
    dict_set(dict.get(), k.target_idx, py_u64(path.target));
    dict_set(dict.get(), k.hops, py_u64(path.steps.size()));
    dict_set(dict.get(), k.path, steps.release());
    return dict.release();
}

}  // namespace tw::py
