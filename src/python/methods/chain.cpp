// The chain steps beyond filtering: traversal, set operations, expansion,
// property updates, new connections from a selection, the selection text
// and subgraph extraction.
#include <memory>

#include "datatypes/errors.h"
#include "graph/query/chain_methods.h"
#include "graph/query/selection_state.h"
#include "graph/query/subgraph.h"
#include "python/args.h"
#include "python/convert/conditions.h"
#include "python/convert/dict_builder.h"
#include "python/convert/values.h"
#include "python/dict_items.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// All four set methods come through here and differ only in the SetOperation they pass. The other
// argument is converted by extract_other_graph before the step runs, and the step's record is
// wrapped as a new Python object.
PyObject* combine(GraphObject* self, PyObject* other_arg, SetOperation operation) {
    OtherGraph other = extract_other_graph(other_arg, "other");
    return wrap_in_python_object(set_operation_step(self->record, other.object->record, operation));
}

// The value `update` stores: a date becomes a DateTime; whatever else
// py_to_value cannot represent (a list, a dict, ...) is refused rather than
// stored as Null over the old value.
Value update_value(const std::string& property, PyObject* obj) {
    // With kStrictValues the conversion returns an empty optional for a value it cannot represent,
    // and that empty case is turned into a type_error instead of a stored value.
    auto value = py_to_value(obj, kStrictValues);
    if (!value) {
        // For a list stored under 'tags' the message reads: Cannot store a value of type 'list' in
        // property 'tags'.
        throw type_error("Cannot store a value of type '" + std::string(Py_TYPE(obj)->tp_name) +
                         "' in property '" + property + "'");
    }
    return std::move(*value);
}

// Every item of the dictionary, read before anything is written.
std::vector<std::pair<std::string, Value>> update_items(PyObject* properties) {
    // A snapshot: converting a value may run Python code that changes the dict.
    const DictItems items = dict_items_snapshot(properties);
    // The vector is returned only after every item has converted, so one bad key or value throws
    // before anything reaches the caller.
    std::vector<std::pair<std::string, Value>> out;
    out.reserve(items.size());
    for (const DictItem& item : items) {
        PyObject* key = item.key.get();
        // A key that is not a str raises value_error for the whole dict, even when the other keys
        // are valid.
        if (!PyUnicode_Check(key)) throw value_error("Property names must be strings");
        std::string name = str_of(key);
        Value value = update_value(name, item.value.get());
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

}  // namespace

// The args slots follow the row's signature: connection_type 0, level_index 1, direction 2,
// filter_target 3, filter_connection 4, sort_target 5, max_nodes 6, new_level 7. Slot 5 is read
// last and through given() because it is parsed as a sort specification.
PyObject* m_traverse(GraphObject* self, PyObject* const* args) {
    TraverseRequest request;
    request.connection_type = arg_str(args[0], "connection_type");
    request.level_index = arg_opt_count(args[1], "level_index");
    request.direction = arg_opt_str(args[2], "direction");
    PyObject* filter_target = arg_opt_dict(args[3], "filter_target");
    PyObject* filter_connection = arg_opt_dict(args[4], "filter_connection");
    request.max_nodes = arg_opt_count(args[6], "max_nodes");
    // A None new_level means true, so appending a new level is the default.
    request.new_level = arg_opt_bool(args[7], "new_level").value_or(true);
    // The condition dicts are parsed only when they are given; otherwise the request's condition
    // members keep their defaults.
    if (filter_target) request.target_conditions = parse_condition_dict(filter_target);
    if (filter_connection) request.connection_conditions = parse_condition_dict(filter_connection);
    if (given(args[5])) request.sort = parse_sort_spec(args[5], std::nullopt);

    // The step works from self->record and its result is wrapped in a new object.
    return wrap_in_python_object(traverse_step(self->record, request));
}

PyObject* m_union(GraphObject* self, PyObject* const* args) {
    return combine(self, args[0], SetOperation::Union);
}

PyObject* m_intersection(GraphObject* self, PyObject* const* args) {
    return combine(self, args[0], SetOperation::Intersection);
}

PyObject* m_difference(GraphObject* self, PyObject* const* args) {
    return combine(self, args[0], SetOperation::Difference);
}

PyObject* m_symmetric_difference(GraphObject* self, PyObject* const* args) {
    return combine(self, args[0], SetOperation::SymmetricDifference);
}

PyObject* m_expand(GraphObject* self, PyObject* const* args) {
    // A None hops means a single hop.
    const uint64_t hops = arg_opt_count(args[0], "hops").value_or(1);
    return wrap_in_python_object(expand_step(self->record, hops));
}

PyObject* m_update(GraphObject* self, PyObject* const* args) {
    PyObject* properties = args[0];
    // The dict check happens before keep_selection is read, so a wrong properties argument is
    // reported first.
    if (!PyDict_Check(properties))
        raise_argument_type_error("properties", cannot_convert(properties, "dict"));
    const bool keep_selection = arg_opt_bool(args[1], "keep_selection").value_or(false);

    // update_step receives a callable rather than the converted items, so the dict snapshot and
    // the value conversion run only when update_step invokes it.
    UpdateResult updated = update_step(self->record, keep_selection,
                                       [properties] { return update_items(properties); });

    // The returned dict holds the new graph object together with the step's two counters.
    PyRef result = new_dict();
    // The updated record is moved into the new Python object, and self keeps its own record.
    dict_set(result.get(), "graph", wrap_in_python_object(std::move(updated.record)));
    dict_set(result.get(), "nodes_updated", py_u64(updated.nodes_updated));
    dict_set(result.get(), "report_index", py_u64(updated.report_index));
    return result.release();
}

// This method replaces the record's selection pointer and writes nothing to the graph, which is
// why its row below uses Borrow::Exclusive.
PyObject* m_clear(GraphObject* self, PyObject* const*) {
    // Other records sharing the selection keep theirs.
    self->record.selection = std::make_shared<CurrentSelection>();
    Py_RETURN_NONE;
}

PyObject* m_get_selection(GraphObject* self, PyObject* const*) {
    // The text is built from both the inner graph and the selection, because describing a group
    // needs node types as well as indices.
    return py_str(format_selection_state(*self->record.inner, *self->record.selection));
}

PyObject* m_selection_to_new_connections(GraphObject* self, PyObject* const* args) {
    const std::string connection_type = arg_str(args[0], "connection_type");
    const bool keep_selection = arg_opt_bool(args[1], "keep_selection").value_or(false);
    // A None conflict_handling reaches parse_conflict_handling as an empty optional, and that
    // function chooses the mode for it.
    const ConflictHandling mode =
        parse_conflict_handling(arg_opt_str(args[2], "conflict_handling"));

    return wrap_in_python_object(
        new_connections_step(self->record, connection_type, mode, keep_selection));
}

PyObject* m_to_subgraph(GraphObject* self, PyObject* const*) {
    // Only inner is set on this fresh record; every other member keeps its default-constructed
    // value, so the new object starts without this object's selection.
    GraphRecord record;
    // extract_subgraph reads only the nodes of the current level of the selection.
    record.inner = std::make_shared<DirGraph>(
        extract_subgraph(*self->record.inner, self->record.selection->current_level()));
    return wrap_in_python_object(std::move(record));
}

PyObject* m_subgraph_stats(GraphObject* self, PyObject* const*) {
    // These are the same inputs that to_subgraph passes to extract_subgraph, but only counts are
    // computed.
    const SubgraphStats stats =
        compute_subgraph_stats(*self->record.inner, self->record.selection->current_level());
    // This builds a fresh dict from name and count pairs and returns the new reference released
    // from its PyRef, which dict_set then receives.
    auto counts = [](const std::vector<std::pair<std::string, uint64_t>>& entries) {
        PyRef dict = new_dict();
        for (const auto& [name, count] : entries) {
            PyRef key(py_str(name));
            dict_set(dict.get(), key.get(), py_u64(count));
        }
        return dict.release();
    };
    // The result has four keys: two totals and two per-type breakdowns.
    PyRef result = new_dict();
    dict_set(result.get(), "node_count", py_u64(stats.node_count));
    dict_set(result.get(), "edge_count", py_u64(stats.edge_count));
    dict_set(result.get(), "node_types", counts(stats.node_types));
    dict_set(result.get(), "connection_types", counts(stats.connection_types));
    return result.release();
}

namespace {

// update, selection_to_new_connections and clear use Borrow::Exclusive, while every other method
// in this table uses Borrow::Shared.
const MethodRow kRows[] = {
    {"update", "(properties, keep_selection=None)", Borrow::Exclusive, m_update,
     "Set properties on every node of the current level.\n"
     "\n"
     "properties: dict from property name to the value written on each selected node.\n"
     "    'title' writes the node's title and 'name' the title and the property 'name', as\n"
     "    Cypher's SET does; 'id', 'type', 'node_type' and 'label', which read as the node's\n"
     "    own id and type, are refused with ValueError and nothing is written.\n"
     "keep_selection: True keeps the current selection on the returned graph; by default\n"
     "    it starts with a fresh one.\n"
     "Returns a dict with 'graph' (the new KnowledgeGraph, whose history gains the\n"
     "report), 'nodes_updated' (the property writes made) and 'report_index'."},
    {"traverse",
     "(connection_type, level_index=None, direction=None, filter_target=None, "
     "filter_connection=None, sort_target=None, max_nodes=None, new_level=None)",
     Borrow::Shared, m_traverse,
     "Follow connections of one type from the selected nodes to their neighbours.\n"
     "\n"
     "connection_type: the connection type to follow.\n"
     "level_index: optional index of the level to start from (default the current one).\n"
     "direction: 'outgoing', 'incoming' or None for both.\n"
     "filter_target: optional condition dict (as in filter) for the nodes reached.\n"
     "filter_connection: optional condition dict for the connections' properties.\n"
     "sort_target: optional sort specification (as in sort) for the nodes reached.\n"
     "max_nodes: optional count; keeps at most that many nodes reached from each node.\n"
     "new_level: True or None appends the nodes reached as a new level grouped by the node\n"
     "    they were reached from; False replaces the nodes of each group of the source\n"
     "    level that has a parent by the nodes reached from them, and leaves a group\n"
     "    without parent (as on a level never traversed) as it is.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"selection_to_new_connections", "(connection_type, keep_selection, conflict_handling)",
     Borrow::Exclusive, m_selection_to_new_connections,
     "Store a connection from every parent node of the current level to each of its nodes.\n"
     "\n"
     "connection_type: type of the new connections.\n"
     "keep_selection: True keeps the current selection on the returned graph; False or None\n"
     "    starts it with a fresh one.\n"
     "conflict_handling: how existing connections are treated: 'update' (also None),\n"
     "    'replace', 'skip' or 'preserve'.\n"
     "Returns a new KnowledgeGraph whose report history ends with this call's report."},
    {"get_selection", "()", Borrow::Shared, m_get_selection,
     "Describe the current selection as text.\n"
     "\n"
     "Returns every level with its recorded operations and its groups: the parent, the\n"
     "number of nodes, their type and their first indices."},
    {"clear", "()", Borrow::Exclusive, m_clear,
     "Empty this object's selection and query plan.\n"
     "\n"
     "The data is untouched; the next chain step starts from the whole graph again.\n"
     "Returns None."},
    {"union", "(other)", Borrow::Shared, m_union,
     "Combine the current levels of two selections: the nodes in either.\n"
     "\n"
     "other: a KnowledgeGraph of the same graph as this one, with the same nodes (this\n"
     "    one is allowed); ValueError when it is another graph, or this graph before or\n"
     "    after nodes were added or removed.\n"
     "Returns a new KnowledgeGraph whose current level is one group holding the result,\n"
     "in no particular order; both objects are left unchanged."},
    {"intersection", "(other)", Borrow::Shared, m_intersection,
     "Combine the current levels of two selections: the nodes in both.\n"
     "\n"
     "other: a KnowledgeGraph of the same graph as this one, with the same nodes (this\n"
     "    one is allowed); ValueError when it is another graph, or this graph before or\n"
     "    after nodes were added or removed.\n"
     "Returns a new KnowledgeGraph whose current level is one group holding the result,\n"
     "in no particular order; both objects are left unchanged."},
    {"difference", "(other)", Borrow::Shared, m_difference,
     "Combine the current levels of two selections: the nodes of this one not in other.\n"
     "\n"
     "other: a KnowledgeGraph of the same graph as this one, with the same nodes (this\n"
     "    one is allowed); ValueError when it is another graph, or this graph before or\n"
     "    after nodes were added or removed.\n"
     "Returns a new KnowledgeGraph whose current level is one group holding the result,\n"
     "in no particular order; both objects are left unchanged."},
    {"symmetric_difference", "(other)", Borrow::Shared, m_symmetric_difference,
     "Combine the current levels of two selections: the nodes in exactly one of them.\n"
     "\n"
     "other: a KnowledgeGraph of the same graph as this one, with the same nodes (this\n"
     "    one is allowed); ValueError when it is another graph, or this graph before or\n"
     "    after nodes were added or removed.\n"
     "Returns a new KnowledgeGraph whose current level is one group holding the result,\n"
     "in no particular order; both objects are left unchanged."},
    {"expand", "(hops=None)", Borrow::Shared, m_expand,
     "Add every node within a number of hops of the selected nodes.\n"
     "\n"
     "hops: optional count (default 1); connections are followed in both directions,\n"
     "    whatever their type.\n"
     "The current level becomes one group holding the selected and the reached nodes.\n"
     "Returns a new KnowledgeGraph; this object is left unchanged."},
    {"to_subgraph", "()", Borrow::Shared, m_to_subgraph,
     "Copy the nodes of the current level and the connections between them.\n"
     "\n"
     "Returns a new, independent KnowledgeGraph holding the copies and this graph's\n"
     "schema, without indexes, report history or selection."},
    {"subgraph_stats", "()", Borrow::Shared, m_subgraph_stats,
     "Count what to_subgraph() would copy, without copying it.\n"
     "\n"
     "Returns a dict with node_count, edge_count, and node_types and connection_types\n"
     "(dicts from type name to count)."},
};

}  // namespace

// The family wraps this file's row table so that it can be registered with the other families.
const MethodFamily kChainMethods{kRows};

}  // namespace tw::py
