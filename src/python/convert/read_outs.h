// Python result builders of the read-outs: node dictionaries, property
// dictionaries, grouped results and DataFrame columns.
//
// Builders that make many rows share one str object per key text and per
// node type, so a million node dicts hold a handful of key objects.
// Every function returns a new reference or throws PyErrorAlreadySet; a
// partial result is released on the way out.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/query/retrieval.h"
#include "graph/store/dir_graph.h"
#include "python/py_ref.h"

namespace tw::py {

// "id", "title", "type", then the properties in map order; a property named
// like one of the first three is left out (NodeFieldNames).
PyObject* node_to_py_dict(const NodeData& node);
PyObject* properties_to_py_dict(const PropertyList& properties);

// Converts nodes straight from the store, caching a str per interned name.
// No node read-out shows a property named "id", "title" or "type": those
// names are the node's own fields (NodeFieldNames).
class NodeDictMaker {
  public:
    explicit NodeDictMaker(const DirGraph& graph) : graph_(graph), own_fields_(graph) {}

    // The node dictionary of a live node: its own id, title and type, then
    // its other properties.
    PyObject* node_dict(NodeIndex n);
    // Only "id", "title" and "type".
    PyObject* id_dict(NodeIndex n);
    // A list of node_dict of each node, in order.
    PyObject* node_list(std::span<const NodeIndex> nodes);
    // The edge's properties, name to value, in column order.
    PyObject* edge_properties(EdgeIndex e);
    // The node's properties as node_dict shows them, without its own fields.
    PyObject* node_properties(NodeIndex n);
    // A borrowed str for an interned name, made on first use.
    PyObject* name_str(NameId name);

  private:
    const DirGraph& graph_;
    NodeFieldNames own_fields_;
    std::vector<PyRef> names_;
};

// The grouped node read-out: a list for a single flattened group, else a
// dict keyed per `parent_type` (see group_key_kind).
PyObject* node_groups_to_py(const DirGraph& graph, const std::vector<NodeGroup>& groups,
                            std::optional<std::string_view> parent_type, bool parent_info,
                            bool flatten_single_parent);

// Group title to the list of the first value of every row.
PyObject* titles_to_py(const std::vector<PropertyGroup>& groups);
// Group title to a list of one tuple per row.
PyObject* property_rows_to_py(const std::vector<PropertyGroup>& groups, size_t field_count);

PyObject* connection_groups_to_py(const DirGraph& graph, const ConnectionGroups& collected,
                                  bool parent_info, bool include_node_properties,
                                  bool flatten_single_parent);

// pandas.DataFrame of the laid-out rows: "title", then "type" and "id" when
// asked, then the property columns. No row gives DataFrame() without columns.
PyObject* frame_to_py(const DirGraph& graph, const FrameLayout& layout, bool include_type,
                      bool include_id);

}  // namespace tw::py
