// Read-outs of the current selection: nodes, ids, titles, properties,
// connections and DataFrames.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/query/retrieval.h"
#include "graph/query/whole_graph.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/convert/read_outs.h"
#include "python/convert/values.h"
#include "python/methods.h"

namespace tw::py {
namespace {

using IndexList = std::optional<std::vector<uint64_t>>;

// Turns the optional index vector into an optional view; the span points into *indices, so the
// IndexList must outlive the call that uses it, as the callers' locals do.
std::optional<std::span<const uint64_t>> as_span(const IndexList& indices) {
    // An absent list stays absent rather than becoming an empty span, so callees can tell "no
    // indices given" from an empty list.
    if (!indices) return std::nullopt;
    return std::span<const uint64_t>(*indices);
}

const DirGraph& store(GraphObject* self) {
    return *self->record.inner;
}
const CurrentSelection& selection(GraphObject* self) {
    return *self->record.selection;
}

// The live entries of the current level, at most `limit`, each made by
// `make`; each counts as work that Ctrl-C can stop.
template <class Make>
PyObject* live_entry_list(GraphObject* self, std::optional<uint64_t> limit, Make&& make) {
    // Shared by get_nodes, get_ids and id_values; make turns one node index into one new Python
    // object.
    const DirGraph& graph = store(self);
    const SelectionLevel* level = current_level(selection(self));
    // With no current level the result is an empty list, not None.
    if (!level) return new_list(0).release();
    // count_live_entries sizes the list first, capped at limit, and list_filled_in_order then
    // fills it through put in walk order.
    return list_filled_in_order(count_live_entries(graph, *level, limit),
                                [&](auto put) {
                                    for_each_live_entry(graph, *level, [&](NodeIndex n) {
                                        // Polled per entry so a large level can be interrupted
                                        // mid-walk.
                                        poll_cancellation();
                                        // put's result is returned to for_each_live_entry, which
                                        // lets the walk end once put reports it should stop.
                                        return put(make(n));
                                    });
                                })
        .release();
}

}  // namespace

PyObject* m_get_nodes(GraphObject* self, PyObject* const* args) {
    const auto max_nodes = arg_opt_count(args[0], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[1], "indices");
    const auto parent_type = arg_opt_str(args[2], "parent_type");
    const bool parent_info = arg_opt_bool(args[3], "parent_info").value_or(false);
    // flatten defaults to true, unlike parent_info, which defaults to false.
    const bool flatten = arg_opt_bool(args[4], "flatten_single_parent").value_or(true);

    const DirGraph& graph = store(self);
    // The flat path is taken only when no indices, no parent_type, parent_info false, flatten true
    // and whole_graph_rule_applies is false; every other case goes through collect_node_groups.
    if (!indices && !parent_type && !parent_info && flatten &&
        !whole_graph_rule_applies(selection(self))) {
        // One NodeDictMaker is built and reused for every node of the flat list.
        NodeDictMaker maker(graph);
        // Here max_nodes caps the whole list, since live_entry_list counts across all groups.
        return live_entry_list(self, max_nodes, [&](NodeIndex n) { return maker.node_dict(n); });
    }
    const std::vector<NodeGroup> groups =
        collect_node_groups(graph, selection(self), std::nullopt, as_span(indices), max_nodes);
    return node_groups_to_py(graph, groups, parent_type, parent_info, flatten);
}

PyObject* m_get_ids(GraphObject* self, PyObject* const*) {
    NodeDictMaker maker(store(self));
    // No limit is passed, so every live entry of the current level is listed.
    return live_entry_list(self, std::nullopt, [&](NodeIndex n) { return maker.id_dict(n); });
}

PyObject* m_id_values(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = store(self);
    // Each entry is the node's id value converted by value_to_py, not a dict.
    return live_entry_list(self, std::nullopt,
                           [&](NodeIndex n) { return check(value_to_py(graph.node_id(n))); });
}

PyObject* m_indices(GraphObject* self, PyObject* const*) {
    const SelectionLevel* level = current_level(selection(self));
    if (!level) return new_list(0).release();
    // Sized by level->node_count and walked group by group with no liveness check, so a node
    // present in two groups is listed twice and the length matches node_count.
    return list_filled_in_order(level->node_count(),
                                [&](auto put) {
                                    for (const SelectionGroup& group : level->groups()) {
                                        for (NodeIndex n : group.nodes) {
                                            poll_cancellation();
                                            // A false result from put ends the whole walk, not
                                            // just the inner loop.
                                            if (!put(check(PyLong_FromUnsignedLong(n)))) return;
                                        }
                                    }
                                })
        .release();
}

PyObject* m_node_count(GraphObject* self, PyObject* const*) {
    const SelectionLevel* level = current_level(selection(self));
    // A missing level counts as 0.
    return check(PyLong_FromSize_t(level ? level->node_count() : 0));
}

PyObject* m_get_node_by_id(GraphObject* self, PyObject* const* args) {
    const std::string node_type = arg_str(args[0], "node_type");
    // kIdLookupValues limits which Python kinds are accepted as an id.
    const Value id = *py_to_value(args[1], kIdLookupValues);
    const DirGraph& graph = store(self);
    const auto type = graph.find_name(node_type);
    // An unknown type name gives None rather than raising.
    if (!type) Py_RETURN_NONE;
    const auto found = graph.get_node_by_id(*type, id);
    // A node that is found but not live also gives None.
    if (!found || !graph.is_live(*found)) Py_RETURN_NONE;
    // A NodeDictMaker made just for this node builds the same dict shape get_nodes uses.
    return NodeDictMaker(graph).node_dict(*found);
}

PyObject* m_get_titles(GraphObject* self, PyObject* const* args) {
    const auto max_nodes = arg_opt_count(args[0], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[1], "indices");
    // Static so the one-name array lives for the whole program and is built once; "title" is the
    // only field read.
    static const std::string kTitle[] = {"title"};
    // The title rows come from the same collect_property_rows as get_properties, with one name.
    return titles_to_py(collect_property_rows(store(self), selection(self), std::nullopt, kTitle,
                                              as_span(indices), max_nodes));
}

PyObject* m_get_properties(GraphObject* self, PyObject* const* args) {
    const std::vector<std::string> names = arg_str_list(args[0], "properties");
    const auto max_nodes = arg_opt_count(args[1], "max_nodes");
    const IndexList indices = arg_opt_count_list(args[2], "indices");
    // names.size() tells the converter how wide each row tuple is.
    return property_rows_to_py(collect_property_rows(store(self), selection(self), std::nullopt,
                                                     names, as_span(indices), max_nodes),
                               names.size());
}

PyObject* m_get_connections(GraphObject* self, PyObject* const* args) {
    const IndexList indices = arg_opt_count_list(args[0], "indices");
    const bool parent_info = arg_opt_bool(args[1], "parent_info").value_or(false);
    // include_node_properties defaults to true, unlike parent_info.
    const bool node_properties = arg_opt_bool(args[2], "include_node_properties").value_or(true);
    const bool flatten = arg_opt_bool(args[3], "flatten_single_parent").value_or(true);
    const DirGraph& graph = store(self);
    return connection_groups_to_py(
        graph, collect_connection_groups(graph, selection(self), std::nullopt, as_span(indices)),
        parent_info, node_properties, flatten);
}

PyObject* m_to_df(GraphObject* self, PyObject* const* args) {
    // arg_flag takes its default directly, true for both flags.
    const bool include_type = arg_flag(args[0], "include_type", true);
    const bool include_id = arg_flag(args[1], "include_id", true);
    const DirGraph& graph = store(self);
    // frame_layout works out the layout from the selection first; frame_to_py then builds the
    // frame, adding the type and id columns only as asked.
    return frame_to_py(graph, frame_layout(graph, selection(self)), include_type, include_id);
}

namespace {

// Every row is Borrow::Shared; none of these functions writes to the store.
const MethodRow kRows[] = {
    {"get_nodes",
     "(max_nodes=None, indices=None, parent_type=None, parent_info=None, "
     "flatten_single_parent=True)",
     Borrow::Shared, m_get_nodes,
     "Read the selected nodes as dicts of their id, title, type and properties.\n"
     "\n"
     "max_nodes: optional limit on the nodes returned: per group in a dict, else over the\n"
     "    whole list.\n"
     "indices: optional list of node indices to read instead of the selection.\n"
     "parent_type: how a dict is keyed: by parent title (default; an equal title again\n"
     "    gets '_2'), 'id' or 'idx' (as text); other values are ignored.\n"
     "parent_info: True adds the parent's id, title and type to each group.\n"
     "flatten_single_parent: True (default) returns one plain list, even for nodes\n"
     "    reached from several parents; False returns a dict from parent to its nodes.\n"
     "Returns a list of node dicts, or a dict from parent to its nodes. An untouched\n"
     "selection reads every node of the graph. 'id', 'title' and 'type' are always the\n"
     "node's own: a property of one of those names is not shown."},
    {"to_df", "(*, include_type=True, include_id=True)", Borrow::Shared, m_to_df,
     "Read the current level as a pandas DataFrame with one row per selected node.\n"
     "\n"
     "include_type: keyword-only bool (default True); adds a 'type' column.\n"
     "include_id: keyword-only bool (default True); adds an 'id' column.\n"
     "Columns: 'title', then 'type' and 'id', then every property name in sorted order;\n"
     "a node without a property has NaN there (None only in a column mixing kinds; an\n"
     "integer column with a gap becomes float). A property named 'id', 'title' or 'type'\n"
     "is not shown: those columns are the node's own. No node, as in an untouched\n"
     "selection, gives an empty DataFrame."},
    {"node_count", "()", Borrow::Shared, m_node_count,
     "Count the nodes of the current level.\n"
     "\n"
     "Returns an int; a node selected under two parents counts twice, and an untouched\n"
     "selection counts 0."},
    {"indices", "()", Borrow::Shared, m_indices,
     "List the node indices of the current level.\n"
     "\n"
     "Returns a list of ints, group by group; an empty one for an untouched selection."},
    {"get_ids", "()", Borrow::Shared, m_get_ids,
     "List the id, title and type of every selected node.\n"
     "\n"
     "Returns a list of dicts with the keys 'id', 'title' and 'type'; an empty one for an\n"
     "untouched selection."},
    {"id_values", "()", Borrow::Shared, m_id_values,
     "List the ids of the selected nodes.\n"
     "\n"
     "Returns a list of id values, group by group; an empty one for an untouched\n"
     "selection."},
    {"get_node_by_id", "(node_type, node_id)", Borrow::Shared, m_get_node_by_id,
     "Look up one node by its type and id.\n"
     "\n"
     "node_type: the node type. node_id: the id, matched by kind and value: an int finds an\n"
     "    integer id, never a float id (5 does not find 5.0); a float finds the float id of\n"
     "    the same value, and a whole float also the integer id of its value (5.0 finds 5.0,\n"
     "    or else 5), within the 64-bit integer range only (1e19 and 2**64 find only a float\n"
     "    id of their value); a bool finds only a bool id and a str only the same str (True\n"
     "    does not find 1, '5' does not find 5); a date (or datetime) finds a date id.\n"
     "Returns the node's dict (id, title, type and properties, as get_nodes), or None when\n"
     "no node of that type has the id. Builds the type's id index on first use."},
    {"get_connections",
     "(indices=None, parent_info=None, include_node_properties=None, "
     "flatten_single_parent=True)",
     Borrow::Shared, m_get_connections,
     "Read the incoming and outgoing connections of every selected node.\n"
     "\n"
     "indices: optional list of node indices to read instead of the selection.\n"
     "parent_info: True adds parent_id, parent_type and parent_idx to each group (and\n"
     "    parent_title to a single group returned without its key).\n"
     "include_node_properties: True (default) adds the properties of the node at the\n"
     "    other end of each connection, as get_nodes shows them.\n"
     "flatten_single_parent: True (default) returns a single group without its key.\n"
     "Returns a dict from node title to {'node_id', 'type', 'incoming', 'outgoing'}; each\n"
     "direction maps connection type, then the other node's title, to its node_id and\n"
     "connection_properties. With several groups the dict is keyed by parent title first\n"
     "(parents sharing a title share one key, the later group), each group holding its\n"
     "nodes under 'connections'. Nodes without connections are\n"
     "left out."},
    {"get_titles", "(max_nodes=None, indices=None)", Borrow::Shared, m_get_titles,
     "Read the titles of the selected nodes, grouped by parent.\n"
     "\n"
     "max_nodes: optional limit on the titles read per group.\n"
     "indices: optional list of node indices; only those of the selection are read.\n"
     "Returns a dict from the parent's title ('Root' without a parent, 'Unknown' for a\n"
     "parent without text title; parents sharing a title share one key, holding the later\n"
     "group) to a list of titles; an empty dict for an untouched selection."},
    {"get_properties", "(properties, max_nodes=None, indices=None)", Borrow::Shared,
     m_get_properties,
     "Read chosen fields of the selected nodes, grouped by parent.\n"
     "\n"
     "properties: list of property names; 'title' and 'id' read the node's own fields.\n"
     "max_nodes: optional limit on the nodes read per group.\n"
     "indices: optional list of node indices; only those of the selection are read.\n"
     "Returns a dict from group title (keyed as by get_titles) to a list of tuples, one\n"
     "per node, holding the values in the order asked (None where a node has none)."},
};

}  // namespace

// kRetrievalMethods exposes the read-out table as one family.
const MethodFamily kRetrievalMethods{kRows};

}  // namespace tw::py
