// Storage health: node types and counts, graph_info, vacuum, reindex and
// building id indices in advance.
#include <memory>

#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/methods.h"

namespace tw::py {

// Getter; the list comes from the graph's own type list, in its order.
PyObject* g_node_types(GraphObject* self) {
    return str_list(self->record.inner->get_node_types()).release();
}

// type_lists() pairs each interned type with its node list. graph.name turns the type back into
// text, and the count is the length of its list.
PyObject* m_node_type_counts(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = *self->record.inner;
    PyRef dict = new_dict();
    for (const auto& [type, nodes] : graph.type_lists()) {
        // The key is owned here until dict_set has used it, then dropped.
        PyRef key(py_str(graph.name(type)));
        dict_set(dict.get(), key.get(), py_u64(nodes.size()));
    }
    return dict.release();
}

// Capacity is node_bound, the number of node slots, so tombstones are the slots without a live
// node. For example, bound 10 and count 7 give 3 tombstones and a fragmentation_ratio of 0.3. An
// empty graph reports 0.0 instead of dividing by zero.
PyObject* m_graph_info(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = *self->record.inner;
    const uint64_t capacity = graph.node_bound();
    const uint64_t tombstones = capacity - graph.node_count();
    PyRef dict = new_dict();
    PyObject* d = dict.get();
    dict_set(d, "node_count", py_u64(graph.node_count()));
    dict_set(d, "node_capacity", py_u64(capacity));
    dict_set(d, "node_tombstones", py_u64(tombstones));
    dict_set(d, "edge_count", py_u64(graph.edge_count()));
    dict_set(d, "fragmentation_ratio",
             py_float(capacity == 0 ? 0.0 : double(tombstones) / double(capacity)));
    dict_set(d, "type_count", py_u64(graph.type_lists().size()));
    dict_set(d, "property_index_count", py_u64(graph.property_indexes().size()));
    dict_set(d, "composite_index_count", py_u64(graph.composite_indexes().size()));
    dict_set(d, "format_version", py_u64(graph.save_metadata().format_version));
    dict_set(d, "library_version", py_str(graph.save_metadata().library_version));
    return dict.release();
}

// Takes the store for writing. Tombstones are counted before vacuum runs, since afterwards
// node_bound no longer includes the removed slots.
PyObject* m_vacuum(GraphObject* self, PyObject* const*) {
    DirGraph& graph = self->record.store_for_write();
    const uint64_t tombstones = graph.node_bound() - graph.node_count();
    // vacuum returns the remapping of node indices; only its size is reported.
    const size_t remapped = graph.vacuum().size();
    // Node indices changed: whatever the selection held now names other nodes.
    if (remapped > 0) self->record.selection = std::make_shared<CurrentSelection>();
    PyRef dict = new_dict();
    dict_set(dict.get(), "nodes_remapped", py_u64(remapped));
    dict_set(dict.get(), "tombstones_removed", py_u64(tombstones));
    return dict.release();
}

// Rebuilds through the writable store and returns None.
PyObject* m_reindex(GraphObject* self, PyObject* const*) {
    self->record.store_for_write().reindex(IndexBuild::Stoppable);
    Py_RETURN_NONE;
}

// With a list, each name is interned to its type before building that type's index. Without one,
// every type present in type_lists is built.
PyObject* m_build_id_indices(GraphObject* self, PyObject* const* args) {
    const auto names = arg_opt_str_list(args[0], "node_types");
    DirGraph& graph = self->record.store_for_write();
    if (names) {
        for (const auto& type : *names) graph.build_id_index(graph.intern(type));
    } else {
        for (const auto& entry : graph.type_lists()) graph.build_id_index(entry.first);
    }
    Py_RETURN_NONE;
}

namespace {

// Methods that write the store take Borrow::Exclusive; the two read-outs take Borrow::Shared.
const MethodRow kRows[] = {
    {"build_id_indices", "(node_types=None)", Borrow::Exclusive, m_build_id_indices,
     "Build the id lookup tables of node types in advance.\n"
     "\n"
     "node_types: optional list of node types (default every type the graph holds).\n"
     "Later lookups by id of those types then take constant time. Returns None."},
    {"reindex", "()", Borrow::Exclusive, m_reindex,
     "Rebuild the type, property and composite indexes from the current nodes.\n"
     "\n"
     "Id lookup tables are dropped and rebuilt on demand. Returns None."},
    {"vacuum", "()", Borrow::Exclusive, m_vacuum,
     "Compact the storage by removing the slots of deleted nodes.\n"
     "\n"
     "Node indices change when anything is removed; the selection is then reset.\n"
     "Returns a dict with nodes_remapped and tombstones_removed."},
    {"graph_info", "()", Borrow::Shared, m_graph_info,
     "Report the size and health of the storage.\n"
     "\n"
     "Returns a dict with node_count, node_capacity, node_tombstones, edge_count,\n"
     "fragmentation_ratio, type_count, property_index_count, composite_index_count,\n"
     "format_version and library_version."},
    {"node_type_counts", "()", Borrow::Shared, m_node_type_counts,
     "Count the nodes of every node type.\n"
     "\n"
     "Returns a dict from node type to its number of nodes."},
};

// Attribute getters, read without arguments.
const GetterRow kGetters[] = {
    {"node_types", g_node_types,
     "The node types the graph knows, as a list of names in no particular order."},
};

}  // namespace

// Collects rows and getters into the store family of KnowledgeGraph.
const MethodFamily kStoreMethods{kRows, kGetters};

}  // namespace tw::py
