// Loading nodes from pandas DataFrames: add_nodes and add_nodes_bulk.
#include <memory>

#include "datatypes/errors.h"
#include "graph/load/node_loading.h"
#include "python/args.h"
#include "python/convert/bulk_specs.h"
#include "python/convert/dataframe.h"
#include "python/convert/dict_builder.h"
#include "python/convert/report_dict.h"
#include "python/methods.h"
#include "python/methods/frame_load.h"

namespace tw::py {
namespace {

// A list-of-texts argument must be a sequence (not a str) or None; its items
// are checked later, when the columns are chosen.
void require_list_or_none(PyObject* arg, const char* name) {
    // A Python str is itself a sequence, so it is rejected here along with non-sequences;
    // arg_str_list is called only to raise its usual error, and its result is dropped.
    if (given(arg) && (PyUnicode_Check(arg) || !PySequence_Check(arg))) arg_str_list(arg, name);
}

// Loads a converted frame into the receiver's own store. Every refusal comes
// before the store is made unique, so a failed load leaves it and the other
// objects sharing it untouched.
NodeOperationReport load_converted(GraphObject* self, ColumnStore store, const NodeLoadSpec& spec) {
    check_node_load(store, spec);
    return load_nodes(self->record.store_for_write(), std::move(store), spec);
}

// Converts the frame with the spec's id column and the given columns, then loads it;
// add_nodes_bulk passes no column_types.
NodeOperationReport load_frame(GraphObject* self, PyObject* data,
                               const std::vector<std::string>& chosen, PyObject* column_types,
                               const NodeLoadSpec& spec) {
    return load_converted(
        self, dataframe_to_column_store(data, {spec.id_field}, chosen, column_types), spec);
}

}  // namespace

PyObject* m_add_nodes(GraphObject* self, PyObject* const* args) {
    // Arguments arrive in the docstring's order: data, node_type, unique_id_field,
    // node_title_field, columns, conflict_handling, skip_columns, column_types.
    PyObject* data = args[0];
    NodeLoadSpec spec;
    spec.node_type = arg_str(args[1], "node_type");
    spec.id_field = arg_str(args[2], "unique_id_field");
    spec.title_field = arg_opt_str(args[3], "node_title_field");
    // The checks run in argument order, so a bad columns is reported before a bad
    // conflict_handling.
    require_list_or_none(args[4], "columns");
    spec.conflict_handling = arg_opt_str(args[5], "conflict_handling");
    require_list_or_none(args[6], "skip_columns");
    PyObject* column_types = arg_opt_dict(args[7], "column_types");

    // The id column, then the title column when one is named, must be loaded: with unique_id_field
    // 'id' and node_title_field 'name' the required list is ['id', 'name'].
    std::vector<std::string> required{spec.id_field};
    if (spec.title_field) required.push_back(*spec.title_field);
    const std::vector<std::string> chosen =
        frame_columns_to_load(data, required, args[4], args[6], false);

    // The frame is converted here, outside load_and_report, so the pandas work runs before the
    // graph is borrowed; the row's InBody mode leaves that borrow to load_and_report.
    ColumnStore store = dataframe_to_column_store(data, {spec.id_field}, chosen, column_types);
    // The lambda moves the converted store into the load; load_and_report calls it once under its
    // exclusive borrow, then records the report.
    return load_and_report(self, [&] { return load_converted(self, std::move(store), spec); });
}

// Entries are read from the list first; each is then loaded straight through load_frame, not
// load_and_report, so no report is stored, and the selection is reset once at the end.
PyObject* m_add_nodes_bulk(GraphObject* self, PyObject* const* args) {
    const auto entries = node_bulk_entries(args[0]);
    PyRef result = new_dict();
    for (const auto& entry : entries) {
        const NodeOperationReport report = at_entry(entry.place, [&] {
            return load_frame(self, entry.data.get(), entry.columns, nullptr, entry.spec);
        });
        PyRef key(py_str(entry.spec.node_type));
        // The value is created plus updated, with skipped rows left out: 3 created and 2 updated
        // give 5. A later entry of the same type replaces an earlier one's number.
        dict_set(result.get(), key.get(), py_u64(report.nodes_created + report.nodes_updated));
    }
    // The reset comes after the loop, so an empty list also leaves a fresh selection.
    self->record.selection = std::make_shared<CurrentSelection>();
    return result.release();
}

namespace {

// add_nodes takes its own borrow after reading the frame; add_nodes_bulk holds an exclusive one
// for the whole call, frame conversion included.
const MethodRow kRows[] = {
    {"add_nodes",
     "(data, node_type, unique_id_field, node_title_field=None, columns=None, "
     "conflict_handling=None, skip_columns=None, column_types=None)",
     Borrow::InBody, m_add_nodes,
     "Load nodes of one type from a pandas DataFrame, one node per row.\n"
     "\n"
     "data: the DataFrame. node_type: type of every node loaded.\n"
     "unique_id_field: column holding each node's id; rows with an unreadable id are\n"
     "    skipped and counted. An integer column loads as unsigned 32-bit ids (a row\n"
     "    below 0 or from 2**32 on is skipped; column_types={'id': 'int'} takes any int),\n"
     "    a bool one as 1 and 0, a float one where the value is whole.\n"
     "node_title_field: column holding titles; by default new nodes are titled with their\n"
     "    id and existing nodes keep their titles.\n"
     "columns: optional list of columns to load; skip_columns: columns never loaded.\n"
     "    Every loaded column other than the id and title becomes a property.\n"
     "conflict_handling: how existing nodes with the same id are treated: 'update'\n"
     "    (default), 'replace', 'skip' or 'preserve'.\n"
     "column_types: optional dict from column name to a type name ('string', 'int',\n"
     "    'float', 'bool', 'date', 'id', ...) overriding the column's dtype.\n"
     "Returns the load report: a dict with operation, timestamp, nodes_created,\n"
     "nodes_updated, nodes_skipped, processing_time_ms, errors (when any) and\n"
     "has_errors. Resets the selection."},
    {"add_nodes_bulk", "(nodes)", Borrow::Exclusive, m_add_nodes_bulk,
     "Load nodes of several types, one DataFrame each, with the default settings.\n"
     "\n"
     "nodes: list of dicts with 'node_type', 'unique_id_field', 'node_title_field' and\n"
     "    'data' (a DataFrame); every other column becomes a property.\n"
     "Every entry is checked before any is loaded: a malformed one (a key missing, a value\n"
     "    of the wrong kind, an id or title column the DataFrame lacks) loads nothing.\n"
     "Returns a dict from node type to the number of nodes created or updated (a type\n"
     "named in two entries: its last entry's number). No report is recorded and the\n"
     "selection is reset."},
};

}  // namespace

const MethodFamily kLoadMethods{kRows};

}  // namespace tw::py
