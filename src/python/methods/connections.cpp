// Loading connections from pandas DataFrames: add_connections and the bulk
// loads over lists of connection specs.
#include <memory>

#include "datatypes/errors.h"
#include "graph/load/connection_loading.h"
#include "python/args.h"
#include "python/convert/bulk_specs.h"
#include "python/convert/dataframe.h"
#include "python/convert/dict_builder.h"
#include "python/convert/report_dict.h"
#include "python/methods.h"
#include "python/methods/frame_load.h"

namespace tw::py {
namespace {

// None or a missing argument passes this check. Only the type is checked here, and the list itself
// is read later by frame_columns_to_load.
void require_list_or_none(PyObject* arg, const char* name) {
    if (given(arg) && !PyList_Check(arg))
        raise_argument_type_error(name, cannot_convert(arg, "list"));
}

// The id columns, then the title columns that are given.
std::vector<std::string> required_columns(const ConnectionLoadSpec& spec) {
    // The id columns come first, then any title columns. For example, ids 'from' and 'to' with
    // source_title_field 'name' give {'from', 'to', 'name'}.
    std::vector<std::string> required{spec.source_id_field, spec.target_id_field};
    if (spec.source_title_field) required.push_back(*spec.source_title_field);
    if (spec.target_title_field) required.push_back(*spec.target_title_field);
    return required;
}

// Loads a converted frame into the receiver's own store. Every refusal comes
// before the store is made unique, so a refused load leaves it, and the
// objects sharing it, untouched.
ConnectionOperationReport load_store(GraphObject* self, ColumnStore store,
                                     const ConnectionLoadSpec& spec) {
    // The column store is moved into load_connections, so a store is consumed by a single load
    // only.
    check_connection_load(*self->record.inner, store, spec);
    return load_connections(self->record.store_for_write(), std::move(store), spec);
}

// The body of the three bulk loads: each spec is loaded in the default mode,
// every column but the two ids becoming a property. With `filter_to_loaded`,
// specs whose node types the graph lacks are left out.
PyObject* add_connections_from_specs(GraphObject* self, PyObject* connections,
                                     bool filter_to_loaded) {
    // Every entry is built from the connections list before the loop, and filter_to_loaded decides
    // whether specs with missing node types are kept.
    const auto entries =
        connection_bulk_entries(*self->record.inner, connections, filter_to_loaded);
    PyRef result = new_dict();
    for (const auto& entry : entries) {
        // at_entry runs each conversion and load with the entry's place, so an error raised inside
        // it can refer to that entry.
        const ConnectionOperationReport report = at_entry(entry.place, [&] {
            // The id columns are always 'source_id' and 'target_id', and a null column_types means
            // no dtype overrides.
            ColumnStore store = dataframe_to_column_store(
                entry.data.get(), {"source_id", "target_id"}, entry.columns, nullptr);
            return load_store(self, std::move(store), entry.spec);
        });
        // The key is the connection type, so when two entries share a type the later count
        // replaces the earlier one.
        PyRef key(py_str(entry.spec.connection_type));
        dict_set(result.get(), key.get(), py_u64(report.connections_created));
    }
    // The selection is reset only after every entry has loaded; an entry that throws leaves this
    // line unreached.
    self->record.selection = std::make_shared<CurrentSelection>();
    return result.release();
}

}  // namespace

// The args slots follow the row's signature, data first; slots 8 and 9 are checked here but read
// again by frame_columns_to_load.
PyObject* m_add_connections(GraphObject* self, PyObject* const* args) {
    PyObject* data = args[0];
    ConnectionLoadSpec spec;
    spec.connection_type = arg_str(args[1], "connection_type");
    spec.source_type = arg_str(args[2], "source_type");
    spec.source_id_field = arg_str(args[3], "source_id_field");
    spec.target_type = arg_str(args[4], "target_type");
    spec.target_id_field = arg_str(args[5], "target_id_field");
    spec.source_title_field = arg_opt_str(args[6], "source_title_field");
    spec.target_title_field = arg_opt_str(args[7], "target_title_field");
    // Only the types of columns and skip_columns are checked here; the raw objects are passed on
    // unchanged.
    require_list_or_none(args[8], "columns");
    require_list_or_none(args[9], "skip_columns");
    spec.conflict_handling = arg_opt_str(args[10], "conflict_handling");
    PyObject* column_types = arg_opt_dict(args[11], "column_types");

    // The required id and title columns are passed so that the column choice can take them into
    // account.
    const std::vector<std::string> chosen =
        frame_columns_to_load(data, required_columns(spec), args[8], args[9], true);
    // The frame is converted before the load, with both id fields marking the id columns and
    // column_types applying any dtype overrides.
    ColumnStore store = dataframe_to_column_store(
        data, {spec.source_id_field, spec.target_id_field}, chosen, column_types);

    // load_and_report runs the lambda, which moves the converted store into load_store, and turns
    // its outcome into the result.
    return load_and_report(self, [&] { return load_store(self, std::move(store), spec); });
}

// The two bulk variants differ only in the filter flag they pass, and neither checks here that the
// argument is a list.
PyObject* m_add_connections_bulk(GraphObject* self, PyObject* const* args) {
    return add_connections_from_specs(self, args[0], false);
}

PyObject* m_add_connections_from_source(GraphObject* self, PyObject* const* args) {
    return add_connections_from_specs(self, args[0], true);
}

// Unlike the two wrappers above, this one requires a list and takes filter_to_loaded from the
// caller, via arg_bool, which accepts no None.
PyObject* m_add_connections_internal(GraphObject* self, PyObject* const* args) {
    PyObject* connections = args[0];
    if (!PyList_Check(connections)) {
        raise_argument_type_error("connections", cannot_convert(connections, "list"));
    }
    return add_connections_from_specs(self, connections, arg_bool(args[1], "filter_to_loaded"));
}

namespace {

// add_connections uses Borrow::InBody, while the three bulk loads use Borrow::Exclusive.
const MethodRow kRows[] = {
    {"add_connections",
     "(data, connection_type, source_type, source_id_field, target_type, "
     "target_id_field, source_title_field=None, target_title_field=None, columns=None, "
     "skip_columns=None, conflict_handling=None, column_types=None)",
     Borrow::InBody, m_add_connections,
     "Load connections of one type from a pandas DataFrame, one connection per row.\n"
     "\n"
     "data: the DataFrame. connection_type: type of every connection loaded.\n"
     "source_type, source_id_field: node type of the sources and the column holding their ids.\n"
     "target_type, target_id_field: the same for the targets. Both node types must exist;\n"
     "    rows whose ends are missing or unknown are skipped and counted (an integer id\n"
     "    below 0 or from 2**32 on counts as a null value of its ID field).\n"
     "source_title_field, target_title_field: optional columns whose values become the\n"
     "    titles of the source and target nodes.\n"
     "columns: optional list of columns to load as connection properties (without it the\n"
     "    connections get no properties); skip_columns: columns never loaded.\n"
     "conflict_handling: how an existing connection of this type between the same nodes is\n"
     "    treated: 'update' (default), 'replace', 'skip' or 'preserve'.\n"
     "column_types: optional dict from column name to a type name overriding its dtype.\n"
     "Returns the load report: a dict with operation, timestamp, connections_created,\n"
     "connections_skipped, property_fields_tracked, processing_time_ms, errors (when\n"
     "any) and has_errors. connections_created counts every row written, whether it made a\n"
     "new connection or met an existing one (updated, replaced, or under 'preserve' kept\n"
     "with its missing properties added); only skipped rows are left out: those counted in\n"
     "connections_skipped (an end missing or unknown) and, under 'skip', those whose\n"
     "connection already exists.\n"
     "Resets the selection."},
    {"add_connections_bulk", "(connections)", Borrow::Exclusive, m_add_connections_bulk,
     "Load connections of several types, one DataFrame each, with the default settings.\n"
     "\n"
     "connections: list of dicts with 'source_type', 'target_type', 'connection_name' and\n"
     "    'data', a DataFrame with columns 'source_id' and 'target_id'; every other column\n"
     "    becomes a connection property.\n"
     "Every entry is checked before any is loaded: a malformed one (a key missing, a value\n"
     "    of the wrong kind, an id column missing, a node type the graph does not hold)\n"
     "    loads nothing.\n"
     "Returns a dict from connection name to the number of connections created (a name\n"
     "given in two entries: its last entry's number). No report is recorded and the\n"
     "selection is reset."},
    {"add_connections_from_source", "(connections)", Borrow::Exclusive,
     m_add_connections_from_source,
     "Load connections of several types, leaving out those whose node types are not loaded.\n"
     "\n"
     "connections: list of dicts with 'source_type', 'target_type', 'connection_name' and\n"
     "    'data', a DataFrame with columns 'source_id' and 'target_id'; every other column\n"
     "    becomes a connection property.\n"
     "An entry whose source or target node type the graph does not hold is skipped.\n"
     "The entries are checked before any is loaded: a malformed one (a key missing, a value\n"
     "    of the wrong kind, an id column missing) loads nothing.\n"
     "Returns a dict from connection name to the number of connections created. No report\n"
     "is recorded and the selection is reset."},
    {"add_connections_internal", "(connections, filter_to_loaded)", Borrow::Exclusive,
     m_add_connections_internal,
     "Load connections of several types, optionally only between loaded node types.\n"
     "\n"
     "connections: list of dicts with 'source_type', 'target_type', 'connection_name' and\n"
     "    'data', a DataFrame with columns 'source_id' and 'target_id'; every other column\n"
     "    becomes a connection property.\n"
     "filter_to_loaded: bool; True skips entries whose source or target node type\n"
     "    the graph does not hold, False loads every one.\n"
     "The entries are checked before any is loaded: a malformed one (a key missing, a value\n"
     "    of the wrong kind, an id column missing, with filter_to_loaded False a node type\n"
     "    the graph does not hold) loads nothing.\n"
     "Returns a dict from connection name to the number of connections created. No report\n"
     "is recorded and the selection is reset."},
};

}  // namespace

// The family wraps this file's row table for registration.
const MethodFamily kConnectionMethods{kRows};

}  // namespace tw::py
