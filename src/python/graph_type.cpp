// The KnowledgeGraph class: the ordered method list, the collection of the
// families' rows, and the frame that runs each entry.
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/convert/dict_builder.h"
#include "python/dict_items.h"
#include "python/frame.h"
#include "python/graph_object.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Every method of the class in registration order. A family defines the rows
// of the methods built so far; a name here without a row is not built yet.
// clang-format off
constexpr const char* kMethodOrder[] = {
    "add_nodes", "add_connections", "add_nodes_bulk", "add_connections_bulk",
    "add_connections_from_source", "add_connections_internal", "type_filter", "filter",
    "filter_orphans", "sort", "max_nodes", "valid_at", "valid_during", "update", "get_nodes",
    "to_df", "node_count", "indices", "get_ids", "id_values", "get_node_by_id", "build_id_indices",
    "reindex", "vacuum", "graph_info", "node_type_counts", "get_connections", "get_titles",
    "explain", "get_properties", "unique_values", "traverse", "selection_to_new_connections",
    "children_properties_to_list", "statistics", "calculate", "count", "get_schema",
    "get_selection", "clear", "save", "get_last_report", "get_operation_index",
    "get_report_history", "union", "intersection", "difference", "symmetric_difference",
    "define_schema", "validate_schema", "has_schema", "clear_schema", "get_schema_definition",
    "shortest_path", "shortest_path_length", "shortest_path_lengths_batch", "shortest_path_ids",
    "shortest_path_indices", "all_paths", "connected_components", "are_connected", "get_degrees",
    "betweenness_centrality", "pagerank", "degree_centrality", "closeness_centrality",
    "louvain_communities", "label_propagation", "expand", "to_subgraph", "subgraph_stats", "export",
    "export_string", "create_index", "drop_index", "list_indexes", "has_index", "index_stats",
    "rebuild_indexes", "create_composite_index", "drop_composite_index", "list_composite_indexes",
    "has_composite_index", "composite_index_stats", "match_pattern", "cypher", "within_bounds",
    "near_point", "near_point_km", "near_point_km_from_wkt", "contains_point",
    "intersects_geometry", "get_bounds", "get_centroid", "wkt_centroid",
};
// clang-format on
constexpr const char* kGetterOrder[] = {"node_types", "last_mutation_stats"};

// One family a line, so that adding a family touches one line.
const MethodFamily* const kFamilies[] = {
    &kLoadMethods,        &kConnectionMethods, &kFilterMethods,      &kChainMethods,
    &kRetrievalMethods,   &kStoreMethods,      &kReportMethods,      &kSchemaMethods,
    &kIndexMethods,       &kSpatialMethods,    &kExportMethods,      &kPatternMethods,
    &kPersistenceMethods, &kCentralityMethods, &kCalculationMethods, &kPathMethods,
    &kCypherMethods,
};

// Entry points are a fixed pool of trampolines, one per slot of the ordered
// rows: CPython gives a method no closure to tell the rows apart.
constexpr size_t kMaxMethods = std::size(kMethodOrder);
// Getter trampolines made by getter_points; order_rows keeps at most one row per listed name, so
// getter_rows() never holds more entries than this and each row gets its own trampoline.
constexpr size_t kMaxGetters = std::size(kGetterOrder);
// Size of the bound array in run_method; ready_graph_type refuses at import any row whose parsed
// signature has more parameters, so bind_arguments never writes past it.
constexpr size_t kMaxParams = 16;

// Filled once by collect_rows in the order of kMethodOrder, skipping names without a row; a row's
// position here is the slot of its trampoline, its PyMethodDef and its ParamTable.
std::vector<const MethodRow*>& method_rows() {
    static std::vector<const MethodRow*> rows;
    return rows;
}
std::vector<const GetterRow*>& getter_rows() {
    static std::vector<const GetterRow*> rows;
    return rows;
}

// Parallel to method_rows: ready_graph_type parses tables[i] from rows[i]->signature, so
// run_method finds a row and its table by the same slot.
std::vector<ParamTable>& param_tables() {
    static std::vector<ParamTable> tables;
    return tables;
}

// Shared body of every method trampoline: arguments are bound first, with nullptr for each absent
// one, then the receiver is checked, and only then is the mark or borrow taken, so a call with bad
// arguments or a foreign receiver never touches the borrow state.
PyObject* run_method(size_t index, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        const MethodRow& entry = *method_rows()[index];
        const ParamTable& table = param_tables()[index];
        PyObject* bound[kMaxParams];
        // PyVectorcall_NARGS strips the PY_VECTORCALL_ARGUMENTS_OFFSET flag that CPython may set
        // in nargs, leaving the count of positional arguments.
        bind_arguments(table, args, PyVectorcall_NARGS(nargs), kwnames, bound);
        GraphObject* graph = as_graph(self);
        // The mark lives until impl returns; impl itself ends it and takes the real borrow through
        // borrow_for_call once its arguments are converted.
        if (entry.borrow == Borrow::InBody) {
            const CallMark mark(graph);
            return entry.impl(graph, bound);
        }
        // The guard is destroyed only after impl returns, so the borrow also covers building the
        // Python result.
        const BorrowGuard guard(graph, entry.borrow);
        return entry.impl(graph, bound);
    });
}

// One distinct function per slot: CPython passes a method no data of its own, so the template
// argument is what tells run_method which row to run.
template <size_t I>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run_method(I, self, args, nargs, kwnames);
}

template <size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> entry_points(std::index_sequence<I...>) {
    // ml_meth has the PyCFunction type while these take the fastcall signature; METH_FASTCALL |
    // METH_KEYWORDS in the PyMethodDef makes CPython call them with the signature they really
    // have.
    return {reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_entry<I>))...};
}

// Every property reads under a shared borrow held while its getter runs; the slot index I, not the
// unused closure argument, picks the row.
template <size_t I>
PyObject* getter_entry(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        GraphObject* graph = as_graph(self);
        BorrowGuard guard(graph, Borrow::Shared);
        return getter_rows()[I]->impl(graph);
    });
}

template <size_t... I>
constexpr std::array<getter, sizeof...(I)> getter_points(std::index_sequence<I...>) {
    return {&getter_entry<I>...};
}

// Accepts no arguments, and its table is parsed on the first call only. Positional values come
// first in the array and keyword values follow in the order of the names tuple, the vectorcall
// layout bind_arguments expects.
PyObject* graph_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        static const ParamTable table = ParamTable::parse("KnowledgeGraph.__new__()", "()");
        // Route through the same binder so the messages match every method's.
        std::vector<PyObject*> vector;
        const Py_ssize_t npos = PyTuple_GET_SIZE(args);
        for (Py_ssize_t i = 0; i < npos; ++i) vector.push_back(PyTuple_GET_ITEM(args, i));
        PyRef kwnames;
        // Held: making the tuple of names may start a collection whose
        // finalizers could empty the keyword dict.
        DictItems keywords;
        if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
            keywords = dict_items_snapshot(kwargs);
            for (const DictItem& item : keywords) vector.push_back(item.value.get());
            kwnames = filled_tuple(keywords.size(),
                                   [&](size_t i) { return Py_NewRef(keywords[i].key.get()); });
        }
        // Binding runs before allocation, so a rejected call allocates nothing; the output is
        // nullptr as there is no parameter to fill.
        bind_arguments(table, vector.data(), npos, kwnames.get(), nullptr);
        // tp_alloc hands back storage without running C++ constructors, so each member is built in
        // place below and graph_dealloc destroys them by hand; on failure nullptr is returned with
        // the error tp_alloc set.
        PyObject* obj = type->tp_alloc(type, 0);
        if (!obj) return nullptr;
        auto* graph = reinterpret_cast<GraphObject*>(obj);
        new (&graph->record) GraphRecord();
        new (&graph->borrow) BorrowState();
        new (&graph->node_objects) NodeObjects();
        return obj;
    });
}

// Mirrors graph_new: the members were built with placement new, so their destructors run
// explicitly before tp_free releases the memory, with the store and the selection reset first.
void graph_dealloc(PyObject* obj) {
    auto* graph = reinterpret_cast<GraphObject*>(obj);
    graph->record.inner.reset();
    graph->record.selection.reset();
    graph->record.~GraphRecord();
    graph->borrow.~BorrowState();
    graph->node_objects.~NodeObjects();
    Py_TYPE(obj)->tp_free(obj);
}

// Places each found row in the slot of its name's position in order, then appends the filled slots
// to out, skipping names without a row. A name missing from the order or met twice sets
// SystemError and returns -1 before out is touched. Example: order {a, b, c} and found {c, a} give
// out = [a, c].
template <class Row>
int order_rows(std::span<const char* const> order, std::vector<const Row*> found,
               std::vector<const Row*>& out, const char* what) {
    std::vector<const Row*> slots(order.size(), nullptr);
    for (const Row* row : found) {
        const auto at = std::find_if(order.begin(), order.end(), [row](const char* name) {
            return std::string_view(name) == row->name;
        });
        if (at == order.end()) {
            PyErr_Format(PyExc_SystemError, "%s '%s' is not in the class's list", what, row->name);
            return -1;
        }
        const Row*& slot = slots[static_cast<size_t>(at - order.begin())];
        if (slot) {
            PyErr_Format(PyExc_SystemError, "%s '%s' is defined twice", what, row->name);
            return -1;
        }
        slot = row;
    }
    for (const Row* row : slots) {
        if (row) out.push_back(row);
    }
    return 0;
}

// Method rows are ordered before getter rows; a method error returns at once and leaves
// getter_rows empty. The order of kFamilies does not affect the result, only the order lists do.
int collect_rows() {
    std::vector<const MethodRow*> methods;
    std::vector<const GetterRow*> getters;
    for (const MethodFamily* family : kFamilies) {
        for (const MethodRow& row : family->methods) methods.push_back(&row);
        for (const GetterRow& row : family->getters) getters.push_back(&row);
    }
    if (order_rows<MethodRow>(kMethodOrder, methods, method_rows(), "method") < 0) return -1;
    return order_rows<GetterRow>(kGetterOrder, getters, getter_rows(), "property");
}

PyTypeObject graph_type_object{};

constexpr const char* kClassDoc =
    "KnowledgeGraph()\n--\n\n"
    "An in-memory directed property graph and a selection of its nodes.\n"
    "\n"
    "KnowledgeGraph() starts an empty graph; tamblewick.load(path) reads a saved one.\n"
    "Nodes have a type, an id, a title and properties; connections have a type and\n"
    "properties.\n"
    "\n"
    "Each object pairs a graph store with a selection. The query chain (type_filter,\n"
    "filter, sort, traverse, ...) returns a new object that shares the store with this\n"
    "one and holds its own copy of the selection, so the object a chain starts from\n"
    "never changes. Methods that change data (the loads, update, cypher writes, index\n"
    "and schema methods, store_as results) change the store behind the object they\n"
    "are called on; a store that other objects still share is copied first, so those\n"
    "objects keep seeing the data as it was.\n"
    "\n"
    "Threads: any number of threads may call reading methods on one object at once;\n"
    "a call that would change it waits until the readers of other threads are done\n"
    "(and they for it), so no call fails for another thread's work. Ctrl-C stops a\n"
    "long call of the main thread with KeyboardInterrupt and leaves the graph as\n"
    "before the call or as a failed call would.\n"
    "\n"
    "Where to start: add_nodes and add_connections load pandas DataFrames;\n"
    "type_filter(...).filter(...).to_df() reads a selection; cypher(query) runs a\n"
    "Cypher query; pagerank, louvain_communities and shortest_path analyse the whole\n"
    "graph; save, export and export_string write it out.";

}  // namespace

PyTypeObject* graph_type() {
    return &graph_type_object;
}

// The body runs once: ready turns true only after PyType_Ready succeeds. The static vectors below
// back the pointers the type keeps in tp_methods, tp_getset and each method's doc, so they last
// for the whole process.
int ready_graph_type() {
    static bool ready = false;
    if (ready) return 0;

    if (collect_rows() < 0) return -1;
    const auto& rows = method_rows();
    auto& tables = param_tables();
    static std::vector<std::string> docs;
    static std::vector<PyMethodDef> method_defs;
    // kMaxMethods trampolines, one per listed name; each row owns a distinct slot of kMethodOrder,
    // so rows.size() cannot exceed that and entries[i] exists for every row.
    static const auto entries = entry_points(std::make_index_sequence<kMaxMethods>{});
    tables.reserve(rows.size());
    docs.reserve(rows.size());
    for (const MethodRow* row : rows) {
        tables.push_back(
            ParamTable::parse(std::string("KnowledgeGraph.") + row->name + "()", row->signature));
        if (tables.back().params.size() > kMaxParams) {
            PyErr_Format(PyExc_SystemError, "too many parameters for %s", row->name);
            return -1;
        }
        // Builds the text signature CPython reads from a docstring starting 'name(...)\n--\n\n',
        // with $self for the receiver. Example: '(property, level_index)' gives 'statistics($self,
        // property, level_index)', while '()' leaves ')' and gives 'name($self)'.
        std::string params = std::string(row->signature).substr(1);  // drop "("
        docs.push_back(std::string(row->name) + "($self" + (params == ")" ? "" : ", ") + params +
                       "\n--\n\n" + row->doc);
    }
    // A separate loop: docs no longer grows here, so the c_str pointers stored in the method defs
    // stay valid.
    for (size_t i = 0; i < rows.size(); ++i) {
        method_defs.push_back(
            PyMethodDef{rows[i]->name, entries[i], METH_FASTCALL | METH_KEYWORDS, docs[i].c_str()});
    }
    method_defs.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});

    static std::vector<PyGetSetDef> getset_defs;
    static const auto getters = getter_points(std::make_index_sequence<kMaxGetters>{});
    for (size_t i = 0; i < getter_rows().size(); ++i) {
        const GetterRow* row = getter_rows()[i];
        // Row i gets trampoline i, which calls getter_rows()[i]; an empty doc becomes nullptr, so
        // the property has no docstring.
        getset_defs.push_back(
            PyGetSetDef{row->name, getters[i], nullptr, *row->doc ? row->doc : nullptr, nullptr});
    }
    getset_defs.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

    PyTypeObject& t = graph_type_object;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);  // a static type is never freed
    // The module prefix gives the class its __module__, so help(), reprs and
    // type checkers name it tamblewick.KnowledgeGraph.
    t.tp_name = "tamblewick.KnowledgeGraph";
    t.tp_basicsize = sizeof(GraphObject);
    t.tp_itemsize = 0;
    t.tp_dealloc = graph_dealloc;
    // Without Py_TPFLAGS_BASETYPE the class cannot be subclassed from Python, and without
    // Py_TPFLAGS_HAVE_GC its objects are not tracked by the cycle collector.
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_doc = kClassDoc;
    t.tp_methods = method_defs.data();
    t.tp_getset = getset_defs.data();
    t.tp_new = graph_new;
    if (PyType_Ready(&t) < 0) return -1;
    ready = true;
    return 0;
}

}  // namespace tw::py
