// The KnowledgeGraph class: its method table and the frame that runs each
// entry. Registering a method is one line in kMethods plus its function.
#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "python/frame.h"
#include "python/graph_object.h"
#include "python/methods.h"

namespace tw::py {
namespace {

struct MethodEntry {
    const char* name;
    const char* signature;  // parameters after self, as Python shows them
    Borrow borrow;
    MethodImpl impl;  // null while the method is not built
};

const MethodEntry kMethods[] = {
    {"add_nodes",
     "(data, node_type, unique_id_field, node_title_field=None, columns=None, "
     "conflict_handling=None, skip_columns=None, column_types=None)",
     Borrow::Exclusive, m_add_nodes},
    {"add_connections",
     "(data, connection_type, source_type, source_id_field, target_type, target_id_field, "
     "source_title_field=None, target_title_field=None, columns=None, skip_columns=None, "
     "conflict_handling=None, column_types=None)",
     Borrow::Exclusive, m_add_connections},
    {"add_nodes_bulk", "(nodes)", Borrow::Exclusive, m_add_nodes_bulk},
    {"add_connections_bulk", "(connections)", Borrow::Exclusive, m_add_connections_bulk},
    {"add_connections_from_source", "(connections)", Borrow::Exclusive,
     m_add_connections_from_source},
    {"add_connections_internal", "(connections, filter_to_loaded)", Borrow::Exclusive,
     m_add_connections_internal},
    {"type_filter", "(node_type, sort=None, max_nodes=None)", Borrow::Exclusive, m_type_filter},
    {"filter", "(conditions, sort=None, max_nodes=None)", Borrow::Exclusive, m_filter},
    {"filter_orphans", "(include_orphans=None, sort=None, max_nodes=None)", Borrow::Exclusive,
     m_filter_orphans},
    {"sort", "(sort, ascending=None)", Borrow::Exclusive, m_sort},
    {"max_nodes", "(max_per_group)", Borrow::Exclusive, m_max_nodes},
    {"valid_at", "(date, date_from_field=None, date_to_field=None)", Borrow::Exclusive, m_valid_at},
    {"valid_during", "(start_date, end_date, date_from_field=None, date_to_field=None)",
     Borrow::Exclusive, m_valid_during},
    {"update", "(properties, keep_selection=None)", Borrow::Exclusive, m_update},
    {"get_nodes",
     "(max_nodes=None, indices=None, parent_type=None, parent_info=None, "
     "flatten_single_parent=True)",
     Borrow::Shared, m_get_nodes},
    {"to_df", "(*, include_type=True, include_id=True)", Borrow::Shared, m_to_df},
    {"node_count", "()", Borrow::Shared, m_node_count},
    {"indices", "()", Borrow::Shared, m_indices},
    {"get_ids", "()", Borrow::Shared, m_get_ids},
    {"id_values", "()", Borrow::Shared, m_id_values},
    {"get_node_by_id", "(node_type, node_id)", Borrow::Exclusive, m_get_node_by_id},
    {"build_id_indices", "(node_types=None)", Borrow::Exclusive, m_build_id_indices},
    {"reindex", "()", Borrow::Exclusive, m_reindex},
    {"vacuum", "()", Borrow::Exclusive, m_vacuum},
    {"graph_info", "()", Borrow::Shared, m_graph_info},
    {"node_type_counts", "()", Borrow::Shared, m_node_type_counts},
    {"get_connections",
     "(indices=None, parent_info=None, include_node_properties=None, flatten_single_parent=True)",
     Borrow::Shared, m_get_connections},
    {"get_titles", "(max_nodes=None, indices=None)", Borrow::Shared, m_get_titles},
    {"explain", "()", Borrow::Shared, m_explain},
    {"get_properties", "(properties, max_nodes=None, indices=None)", Borrow::Shared,
     m_get_properties},
    {"unique_values",
     "(property, group_by_parent, level_index, indices, store_as, max_length, keep_selection)",
     Borrow::Exclusive, m_unique_values},
    {"traverse",
     "(connection_type, level_index=None, direction=None, filter_target=None, "
     "filter_connection=None, sort_target=None, max_nodes=None, new_level=None)",
     Borrow::Exclusive, m_traverse},
    {"selection_to_new_connections", "(connection_type, keep_selection, conflict_handling)",
     Borrow::Exclusive, m_selection_to_new_connections},
    {"children_properties_to_list",
     "(property=None, filter=None, sort=None, max_nodes=None, store_as=None, max_length=None, "
     "keep_selection=None)",
     Borrow::Exclusive, m_children_properties_to_list},
    {"statistics", "(property, level_index)", Borrow::Shared, m_statistics},
    {"calculate",
     "(expression, level_index=None, store_as=None, keep_selection=None, "
     "aggregate_connections=None)",
     Borrow::Exclusive, m_calculate},
    {"count", "(level_index, group_by_parent, store_as, keep_selection)", Borrow::Exclusive,
     m_count},
    {"get_schema", "()", Borrow::Shared, m_get_schema},
    {"get_selection", "()", Borrow::Shared, m_get_selection},
    {"clear", "()", Borrow::Exclusive, m_clear},
    {"save", "(path)", Borrow::Exclusive, m_save},
    {"get_last_report", "()", Borrow::Shared, m_get_last_report},
    {"get_operation_index", "()", Borrow::Shared, m_get_operation_index},
    {"get_report_history", "()", Borrow::Shared, m_get_report_history},
    {"union", "(other)", Borrow::Shared, m_union},
    {"intersection", "(other)", Borrow::Shared, m_intersection},
    {"difference", "(other)", Borrow::Shared, m_difference},
    {"symmetric_difference", "(other)", Borrow::Shared, m_symmetric_difference},
    {"define_schema", "(schema_dict)", Borrow::Exclusive, m_define_schema},
    {"validate_schema", "(strict=None)", Borrow::Shared, m_validate_schema},
    {"has_schema", "()", Borrow::Shared, m_has_schema},
    {"clear_schema", "()", Borrow::Exclusive, m_clear_schema},
    {"get_schema_definition", "()", Borrow::Shared, m_get_schema_definition},
    {"shortest_path", "(source_type, source_id, target_type, target_id)", Borrow::Shared,
     m_shortest_path},
    {"shortest_path_length", "(source_type, source_id, target_type, target_id)", Borrow::Shared,
     m_shortest_path_length},
    {"shortest_path_lengths_batch", "(node_type, pairs)", Borrow::Shared,
     m_shortest_path_lengths_batch},
    {"shortest_path_ids", "(source_type, source_id, target_type, target_id)", Borrow::Shared,
     m_shortest_path_ids},
    {"shortest_path_indices", "(source_type, source_id, target_type, target_id)", Borrow::Shared,
     m_shortest_path_indices},
    {"all_paths", "(source_type, source_id, target_type, target_id, max_hops)", Borrow::Shared,
     m_all_paths},
    {"connected_components", "(weak=None, titles_only=None)", Borrow::Shared,
     m_connected_components},
    {"are_connected", "(source_type, source_id, target_type, target_id)", Borrow::Shared,
     m_are_connected},
    {"get_degrees", "()", Borrow::Shared, m_get_degrees},
    {"betweenness_centrality", "(normalized=None, sample_size=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_betweenness_centrality},
    {"pagerank",
     "(damping_factor=None, max_iterations=None, tolerance=None, top_k=None, as_dict=None)",
     Borrow::Shared, m_pagerank},
    {"degree_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_degree_centrality},
    {"closeness_centrality", "(normalized=None, top_k=None, as_dict=None)", Borrow::Shared,
     m_closeness_centrality},
    {"louvain_communities", "(weight_property=None, resolution=None)", Borrow::Shared,
     m_louvain_communities},
    {"label_propagation", "(max_iterations=None)", Borrow::Shared, m_label_propagation},
    {"expand", "(hops=None)", Borrow::Exclusive, m_expand},
    {"to_subgraph", "()", Borrow::Shared, m_to_subgraph},
    {"subgraph_stats", "()", Borrow::Shared, m_subgraph_stats},
    {"export", "(path, format=None, selection_only=None)", Borrow::Shared, m_export},
    {"export_string", "(format, selection_only=None)", Borrow::Shared, m_export_string},
    {"create_index", "(node_type, property)", Borrow::Exclusive, m_create_index},
    {"drop_index", "(node_type, property)", Borrow::Exclusive, m_drop_index},
    {"list_indexes", "()", Borrow::Shared, m_list_indexes},
    {"has_index", "(node_type, property)", Borrow::Shared, m_has_index},
    {"index_stats", "(node_type, property)", Borrow::Shared, m_index_stats},
    {"rebuild_indexes", "()", Borrow::Exclusive, m_rebuild_indexes},
    {"create_composite_index", "(node_type, properties)", Borrow::Exclusive,
     m_create_composite_index},
    {"drop_composite_index", "(node_type, properties)", Borrow::Exclusive, m_drop_composite_index},
    {"list_composite_indexes", "()", Borrow::Shared, m_list_composite_indexes},
    {"has_composite_index", "(node_type, properties)", Borrow::Shared, m_has_composite_index},
    {"composite_index_stats", "(node_type, properties)", Borrow::Shared, m_composite_index_stats},
    {"match_pattern", "(pattern, max_matches=None)", Borrow::Shared, m_match_pattern},
    {"cypher", "(query, *, to_df=False, params=None)", Borrow::Exclusive, m_cypher},
    {"within_bounds", "(min_lat, max_lat, min_lon, max_lon, lat_field=None, lon_field=None)",
     Borrow::Exclusive, m_within_bounds},
    {"near_point", "(center_lat, center_lon, max_distance, lat_field=None, lon_field=None)",
     Borrow::Exclusive, m_near_point},
    {"near_point_km", "(center_lat, center_lon, max_distance_km, lat_field=None, lon_field=None)",
     Borrow::Exclusive, m_near_point_km},
    {"near_point_km_from_wkt", "(center_lat, center_lon, max_distance_km, geometry_field=None)",
     Borrow::Exclusive, m_near_point_km_from_wkt},
    {"contains_point", "(lat, lon, geometry_field=None)", Borrow::Exclusive, m_contains_point},
    {"intersects_geometry", "(query_wkt, geometry_field=None)", Borrow::Exclusive,
     m_intersects_geometry},
    {"get_bounds", "(lat_field=None, lon_field=None)", Borrow::Shared, m_get_bounds},
    {"get_centroid", "(lat_field=None, lon_field=None)", Borrow::Shared, m_get_centroid},
    {"wkt_centroid", "(wkt_string)", Borrow::Shared, m_wkt_centroid},
};
constexpr size_t kMethodCount = std::size(kMethods);
constexpr size_t kMaxParams = 16;

struct GetterEntry {
    const char* name;
    GetterImpl impl;
};

const GetterEntry kGetters[] = {
    {"node_types", g_node_types},
    {"last_mutation_stats", g_last_mutation_stats},
};
constexpr size_t kGetterCount = std::size(kGetters);

std::vector<ParamTable>& param_tables() {
    static std::vector<ParamTable> tables;
    return tables;
}

PyObject* run_method(size_t index, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        const MethodEntry& entry = kMethods[index];
        const ParamTable& table = param_tables()[index];
        PyObject* bound[kMaxParams];
        bind_arguments(table, args, PyVectorcall_NARGS(nargs), kwnames, bound);
        GraphObject* graph = as_graph(self);
        BorrowGuard guard(graph, entry.borrow);
        return entry.impl(graph, bound);
    });
}

template <size_t I>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run_method(I, self, args, nargs, kwnames);
}

template <size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> entry_points(std::index_sequence<I...>) {
    return {reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_entry<I>))...};
}

template <size_t I>
PyObject* getter_entry(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        GraphObject* graph = as_graph(self);
        BorrowGuard guard(graph, Borrow::Shared);
        return kGetters[I].impl(graph);
    });
}

template <size_t... I>
constexpr std::array<getter, sizeof...(I)> getter_points(std::index_sequence<I...>) {
    return {&getter_entry<I>...};
}

PyObject* graph_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        static const ParamTable table = ParamTable::parse("KnowledgeGraph.__new__()", "()");
        // Route through the same binder so the messages match every method's.
        std::vector<PyObject*> vector;
        const Py_ssize_t npos = PyTuple_GET_SIZE(args);
        for (Py_ssize_t i = 0; i < npos; ++i) vector.push_back(PyTuple_GET_ITEM(args, i));
        PyRef kwnames;
        if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
            kwnames = own(PyTuple_New(PyDict_GET_SIZE(kwargs)));
            Py_ssize_t pos = 0, k = 0;
            PyObject *key, *value;
            while (PyDict_Next(kwargs, &pos, &key, &value)) {
                Py_INCREF(key);
                PyTuple_SET_ITEM(kwnames.get(), k++, key);
                vector.push_back(value);
            }
        }
        bind_arguments(table, vector.data(), npos, kwnames.get(), nullptr);
        PyObject* obj = type->tp_alloc(type, 0);
        if (!obj) return nullptr;
        auto* graph = reinterpret_cast<GraphObject*>(obj);
        new (&graph->record) GraphRecord();
        new (&graph->borrow) std::atomic<Py_ssize_t>(0);
        return obj;
    });
}

void graph_dealloc(PyObject* obj) {
    auto* graph = reinterpret_cast<GraphObject*>(obj);
    graph->record.inner.reset();
    graph->record.selection.reset();
    graph->record.~GraphRecord();
    graph->borrow.~atomic();
    Py_TYPE(obj)->tp_free(obj);
}

PyTypeObject graph_type_object{};

}  // namespace

PyTypeObject* graph_type() {
    return &graph_type_object;
}

int ready_graph_type() {
    static bool ready = false;
    if (ready) return 0;

    auto& tables = param_tables();
    static std::vector<std::string> docs;
    static std::vector<PyMethodDef> method_defs;
    static const auto entries = entry_points(std::make_index_sequence<kMethodCount>{});
    tables.reserve(kMethodCount);
    docs.reserve(kMethodCount);
    for (size_t i = 0; i < kMethodCount; ++i) {
        const MethodEntry& entry = kMethods[i];
        tables.push_back(
            ParamTable::parse(std::string("KnowledgeGraph.") + entry.name + "()", entry.signature));
        if (tables.back().params.size() > kMaxParams) {
            PyErr_Format(PyExc_SystemError, "too many parameters for %s", entry.name);
            return -1;
        }
        std::string params = std::string(entry.signature).substr(1);  // drop "("
        docs.push_back(std::string(entry.name) + "($self" + (params == ")" ? "" : ", ") + params +
                       "\n--\n\n");
    }
    for (size_t i = 0; i < kMethodCount; ++i) {
        if (!kMethods[i].impl) continue;
        method_defs.push_back(PyMethodDef{kMethods[i].name, entries[i],
                                          METH_FASTCALL | METH_KEYWORDS, docs[i].c_str()});
    }
    method_defs.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});

    static std::vector<PyGetSetDef> getset_defs;
    static const auto getters = getter_points(std::make_index_sequence<kGetterCount>{});
    for (size_t i = 0; i < kGetterCount; ++i) {
        if (!kGetters[i].impl) continue;
        getset_defs.push_back(PyGetSetDef{kGetters[i].name, getters[i], nullptr, nullptr, nullptr});
    }
    getset_defs.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

    PyTypeObject& t = graph_type_object;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);  // a static type is never freed
    t.tp_name = "KnowledgeGraph";
    t.tp_basicsize = sizeof(GraphObject);
    t.tp_itemsize = 0;
    t.tp_dealloc = graph_dealloc;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_doc = "KnowledgeGraph()\n--\n\n";
    t.tp_methods = method_defs.data();
    t.tp_getset = getset_defs.data();
    t.tp_new = graph_new;
    if (PyType_Ready(&t) < 0) return -1;
    ready = true;
    return 0;
}

}  // namespace tw::py
