// Exporting the graph or its selection as GraphML, GEXF, D3 JSON or CSV.
#include "graph/io/export_entry.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/methods.h"

namespace tw::py {

// An absent format or selection_only is passed on as nullopt, leaving its default to
// export_to_file.
PyObject* m_export(GraphObject* self, PyObject* const* args) {
    const std::string path = arg_str(args[0], "path");
    const std::optional<std::string> format = arg_opt_str(args[1], "format");
    const std::optional<bool> selection_only = arg_opt_bool(args[2], "selection_only");
    export_to_file(*self->record.inner, *self->record.selection, path,
                   format ? std::optional<std::string_view>(*format) : std::nullopt,
                   selection_only);
    // Returns None; the written file is the only result.
    Py_RETURN_NONE;
}

// Unlike export(), format is required here, since there is no path to take it from.
PyObject* m_export_string(GraphObject* self, PyObject* const* args) {
    const std::string format = arg_str(args[0], "format");
    const std::optional<bool> selection_only = arg_opt_bool(args[1], "selection_only");
    return py_str(
        export_to_string(*self->record.inner, *self->record.selection, format, selection_only));
}

namespace {

// Both rows only read the graph and its selection, hence shared borrows.
const MethodRow kRows[] = {
    {"export", "(path, format=None, selection_only=None)", Borrow::Shared, m_export,
     "Write the graph, or the current selection, to a file.\n\n"
     "path: the file; 'csv' writes two files, '<name>_nodes.csv' and '<name>_edges.csv'.\n"
     "format: 'graphml', 'gexf', 'd3', 'json' or 'csv'; None takes it from the path's\n"
     "ending (.graphml, .gexf, .json, .csv), else GraphML.\n"
     "selection_only: True exports the selection, False the whole graph; None the\n"
     "selection when it holds any node. Returns None."},
    {"export_string", "(format, selection_only=None)", Borrow::Shared, m_export_string,
     "Return the graph, or the current selection, as export text.\n\n"
     "format: 'graphml', 'gexf', 'd3' or 'json'.\n"
     "selection_only: as for export(). Returns a str."},
};

}  // namespace

const MethodFamily kExportMethods{kRows};

}  // namespace tw::py
