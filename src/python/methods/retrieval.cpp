// Read-outs of the current selection: nodes, ids, titles, properties,
// connections and DataFrames.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/convert/values.h"
#include "python/convert/read_outs.h"
#include "graph/query/retrieval.h"
#include "graph/query/whole_graph.h"
#include "python/args.h"
#include "python/methods.h"

namespace tw::py {
namespace {

using IndexList = std::optional<std::vector<uint64_t>>;

std::optional<std::span<const uint64_t>> as_span(const IndexList& indices) {
    if (!indices) return std::nullopt;
    return std::span<const uint64_t>(*indices);
}

const DirGraph& store(GraphObject* self) {
    return *self->record.inner;
}
const CurrentSelection& selection(GraphObject* self) {
    return *self->record.selection;
}

// The live entries of the current level, at most `limit`, each made by `make`.
template <class Make>
PyObject* live_entry_list(GraphObject* self, std::optional<uint64_t> limit, Make&& make) {
    const DirGraph& graph = store(self);
    const SelectionLevel* level = current_level(selection(self));
    const size_t count = level ? count_live_entries(graph, *level, limit) : 0;
    PyRef list = own(PyList_New(static_cast<Py_ssize_t>(count)));
    if (count == 0) return list.release();
    size_t i = 0;
    for_each_live_entry(graph, *level, [&](NodeIndex n) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i++), make(n));
        return i < count;
    });
    return list.release();
}

}  // namespace

PyObject* m_get_nodes(GraphObject* self, PyObject* const* args) {
    const auto max_nodes = arg_opt_count(args[0], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[1], "indices");
    const auto parent_type = arg_opt_str(args[2], "parent_type");
    const bool parent_info = arg_opt_bool(args[3], "parent_info").value_or(false);
    const bool flatten = arg_opt_bool(args[4], "flatten_single_parent").value_or(true);

    const DirGraph& graph = store(self);
    if (!indices && !parent_type && !parent_info && flatten && !whole_graph_rule_applies(selection(self))) {
        NodeDictMaker maker(graph);
        return live_entry_list(self, max_nodes, [&](NodeIndex n) { return maker.node_dict(n); });
    }
    const std::vector<NodeGroup> groups =
        collect_node_groups(graph, selection(self), std::nullopt, as_span(indices), max_nodes);
    return node_groups_to_py(graph, groups, parent_type, parent_info, flatten);
}

PyObject* m_get_ids(GraphObject* self, PyObject* const*) {
    NodeDictMaker maker(store(self));
    return live_entry_list(self, std::nullopt, [&](NodeIndex n) { return maker.id_dict(n); });
}

PyObject* m_id_values(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = store(self);
    return live_entry_list(self, std::nullopt,
                           [&](NodeIndex n) { return check(value_to_py(graph.node_id(n))); });
}

PyObject* m_indices(GraphObject* self, PyObject* const*) {
    const SelectionLevel* level = current_level(selection(self));
    PyRef list = own(PyList_New(static_cast<Py_ssize_t>(level ? level->node_count() : 0)));
    if (!level) return list.release();
    Py_ssize_t i = 0;
    for (const SelectionGroup& group : level->groups()) {
        for (NodeIndex n : group.nodes) {
            PyList_SET_ITEM(list.get(), i++, check(PyLong_FromUnsignedLong(n)));
        }
    }
    return list.release();
}

PyObject* m_node_count(GraphObject* self, PyObject* const*) {
    const SelectionLevel* level = current_level(selection(self));
    return check(PyLong_FromSize_t(level ? level->node_count() : 0));
}

PyObject* m_get_node_by_id(GraphObject* self, PyObject* const* args) {
    const std::string node_type = arg_str(args[0], "node_type");
    const Value id = py_to_value(args[1]);
    // A type name the store never saw has no nodes; no need to copy the store for it.
    const auto type = store(self).find_name(node_type);
    if (!type) Py_RETURN_NONE;
    DirGraph& graph = self->record.store_for_write();
    const auto found = graph.get_node_by_id(*type, id);
    if (!found || !graph.is_live(*found)) Py_RETURN_NONE;
    return NodeDictMaker(graph).node_dict(*found);
}

PyObject* m_get_titles(GraphObject* self, PyObject* const* args) {
    const auto max_nodes = arg_opt_count(args[0], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[1], "indices");
    static const std::string kTitle[] = {"title"};
    return titles_to_py(collect_property_rows(store(self), selection(self), std::nullopt, kTitle,
                                              as_span(indices), max_nodes));
}

PyObject* m_get_properties(GraphObject* self, PyObject* const* args) {
    const std::vector<std::string> names = arg_str_list(args[0], "properties");
    const auto max_nodes = arg_opt_count(args[1], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[2], "indices");
    return property_rows_to_py(collect_property_rows(store(self), selection(self), std::nullopt,
                                                     names, as_span(indices), max_nodes),
                               names.size());
}

PyObject* m_get_connections(GraphObject* self, PyObject* const* args) {
    const IndexList indices = arg_opt_count_list(args[0], "indices");
    const bool parent_info = arg_opt_bool(args[1], "parent_info").value_or(false);
    const bool node_properties = arg_opt_bool(args[2], "include_node_properties").value_or(true);
    const bool flatten = arg_opt_bool(args[3], "flatten_single_parent").value_or(true);
    const DirGraph& graph = store(self);
    return connection_groups_to_py(
        graph, collect_connection_groups(graph, selection(self), std::nullopt, as_span(indices)),
        parent_info, node_properties, flatten);
}

PyObject* m_to_df(GraphObject* self, PyObject* const* args) {
    const bool include_type = arg_flag(args[0], "include_type", true);
    const bool include_id = arg_flag(args[1], "include_id", true);
    const DirGraph& graph = store(self);
    return frame_to_py(graph, frame_layout(graph, selection(self)), include_type, include_id);
}

namespace {

const MethodRow kRows[] = {
    {"get_nodes", "(max_nodes=None, indices=None, parent_type=None, parent_info=None, " "flatten_single_parent=True)", Borrow::Shared, m_get_nodes, ""},
    {"to_df", "(*, include_type=True, include_id=True)", Borrow::Shared, m_to_df, ""},
    {"node_count", "()", Borrow::Shared, m_node_count, ""},
    {"indices", "()", Borrow::Shared, m_indices, ""},
    {"get_ids", "()", Borrow::Shared, m_get_ids, ""},
    {"id_values", "()", Borrow::Shared, m_id_values, ""},
    {"get_node_by_id", "(node_type, node_id)", Borrow::Exclusive, m_get_node_by_id, ""},
    {"get_connections", "(indices=None, parent_info=None, include_node_properties=None, flatten_single_parent=True)", Borrow::Shared, m_get_connections, ""},
    {"get_titles", "(max_nodes=None, indices=None)", Borrow::Shared, m_get_titles, ""},
    {"get_properties", "(properties, max_nodes=None, indices=None)", Borrow::Shared, m_get_properties, ""},
};

}  // namespace

const MethodFamily kRetrievalMethods{kRows};

}  // namespace tw::py
