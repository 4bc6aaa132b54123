/*
 * Converts path search results, component lists, degree lists and lookup ids between the graph's
 * values and Python objects. Node entries are three-key dicts built by NodeKeys, which interns its
 * keys once per call; path_list_to_py runs each path through describe_path and then path_to_py.
 * components_to_py takes borrowed, interned type names from a NodeDictMaker and shares one empty
 * str for every title that is not a String. degrees_to_py takes str titles from the graph object's
 * NodeObjects cache. Every PyRef still held when a step throws releases its object, so a partial
 * result is dropped.
 */
#include "python/convert/path_results.h"

#include "datatypes/cancellation.h"
#include "graph/algorithms/node_info.h"
#include "python/convert/dict_builder.h"
#include "python/convert/read_outs.h"
#include "python/convert/values.h"

namespace tw::py {
namespace {

// The three keys of a node entry, made once per result.
struct NodeKeys {
    // Interned, so every entry dict of one result uses these same three key objects.
    PyRef type = own(PyUnicode_InternFromString("type"));
    PyRef title = own(PyUnicode_InternFromString("title"));
    PyRef id = own(PyUnicode_InternFromString("id"));

    // Each argument is a new reference; release hands it to dict_set, so the PyRef does not drop
    // it a second time.
    PyObject* entry(PyRef type_str, PyRef title_str, PyRef id_obj) const {
        PyRef dict = new_dict();
        dict_set(dict.get(), type.get(), type_str.release());
        dict_set(dict.get(), title.get(), title_str.release());
        dict_set(dict.get(), id.get(), id_obj.release());
        return dict.release();
    }
};

// Adds one reference and returns the object, so a shared object such as None or the empty str can
// go where a new reference is taken over.
PyObject* borrowed(PyObject* obj) {
    Py_INCREF(obj);
    return obj;
}

}  // namespace

LookupId py_to_lookup_id(PyObject* obj) {
    // Refused only for want of a value form: a Null made of None (or NaT, NA)
    // is a value like any other, and a date is the date id it names, as for
    // get_node_by_id.
    std::optional<Value> value = py_to_value(obj, kStrictValues);
    // py_to_value gives nullopt only for an object with no value form; false marks a lookup that
    // finds nothing, unlike the Null id that None yields.
    if (!value) return {Value::null(), false};
    return {std::move(*value), true};
}

PyObject* path_to_py(const PathDescription& path) {
    const NodeKeys keys;
    PyRef nodes = filled_list(path.nodes.size(), [&](size_t i) {
        const NodeInfo& node = path.nodes[i];
        return keys.entry(own(py_str(node.node_type)), own(py_str(node.title)),
                          own(value_to_py(node.id)));
    });
    PyRef connections = filled_list(path.connections.size(), [&](size_t i) {
        const auto& type = path.connections[i];
        // A step with no connection type shows as None.
        return type ? py_str(*type) : borrowed(Py_None);
    });
    PyRef dict = new_dict();
    dict_set(dict.get(), "path", nodes.release());
    dict_set(dict.get(), "connections", connections.release());
    // The length comes from hops and is not worked out from the count of nodes.
    dict_set(dict.get(), "length", py_u64(path.hops));
    return dict.release();
}

PyObject* path_list_to_py(const DirGraph& graph, const PathList& paths) {
    // A search with many hops can list millions of paths.
    return counted_list(paths.size(),
                        [&](size_t i) { return path_to_py(describe_path(graph, paths[i])); })
        .release();
}

PyObject* path_ids_to_py(const DirGraph& graph, std::span<const NodeIndex> path) {
    PyRef list = new_list(0);
    // Nodes that are no longer live are skipped, so the list can be shorter than the path; it
    // grows by appending because the live count is not known beforehand.
    for (NodeIndex n : path) {
        if (!graph.is_live(n)) continue;
        PyRef id = own(value_to_py(graph.node_id(n)));
        check_status(PyList_Append(list.get(), id.get()));
    }
    return list.release();
}

PyObject* path_indices_to_py(std::span<const NodeIndex> path) {
    // Raw node indices, with no liveness check.
    return filled_list(path.size(), [&](size_t i) { return py_u64(path[i]); }).release();
}

PyObject* lengths_to_py(std::span<const std::optional<uint32_t>> lengths) {
    return filled_list(
               lengths.size(),
               [&](size_t i) { return lengths[i] ? py_u64(*lengths[i]) : borrowed(Py_None); })
        .release();
}

PyObject* components_to_py(const DirGraph& graph, const ComponentList& components,
                           bool titles_only) {
    const GcPause pause;
    const NodeKeys keys;
    NodeDictMaker names(graph);
    // One empty str is shared by every title that is not a String, instead of a new object per
    // node.
    PyRef empty = own(PyUnicode_FromStringAndSize("", 0));
    auto title_str = [&](NodeIndex n) {
        const Value& title = graph.node_title(n);
        return title.kind() == ValueKind::String ? py_str(title.as_string())
                                                 : borrowed(empty.get());
    };
    auto member = [&](NodeIndex n) {
        // name_str returns a borrowed interned name, so borrowed takes a reference of its own
        // before own wraps it.
        return titles_only ? title_str(n)
                           : keys.entry(own(borrowed(names.name_str(graph.node_type(n)))),
                                        own(title_str(n)), own(value_to_py(graph.node_id(n))));
    };
    return filled_list(components.size(),
                       [&](size_t c) {
                           // Components hold live nodes only.
                           const auto nodes = components[c];
                           return counted_list(nodes.size(),
                                               [&](size_t i) { return member(nodes[i]); })
                               .release();
                       })
        .release();
}

PyObject* degrees_to_py(const DirGraph& graph, NodeObjects& objects,
                        std::span<const DegreeEntry> degrees) {
    // Sized for every entry: repeated titles only leave room unused.
    PyRef dict = presized_dict(degrees.size());
    for (const DegreeEntry& entry : degrees) {
        poll_cancellation();
        const Value& title = graph.node_title(entry.node);
        // String titles come from the cache; any other title goes through title_text, since the
        // cache would turn it into the empty str.
        PyRef key(title.kind() == ValueKind::String ? objects.title_text(graph, entry.node)
                                                    : py_str(title_text(graph, entry.node)));
        // A repeated title replaces the earlier degree and keeps its key's first place.
        dict_set(dict.get(), key.get(), py_u64(entry.degree));
    }
    return dict.release();
}

}  // namespace tw::py
