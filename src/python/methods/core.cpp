// explain() and the report history.
#include <type_traits>

#include "python/convert/dict_builder.h"
#include "python/convert/report_dict.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Each report kind names its skip counter differently; these overloads let the generic lambda in
// report_to_dict read one count whatever the kind.
uint64_t skipped_count(const NodeOperationReport& r) {
    return r.nodes_skipped;
}
uint64_t skipped_count(const ConnectionOperationReport& r) {
    return r.connections_skipped;
}
// Calculation reports have no skip counter, so 0 here means skips_are_errors can never set
// has_errors on one.
uint64_t skipped_count(const CalculationOperationReport&) {
    return 0;
}

void add_errors(PyObject* dict, const std::vector<std::string>& errors, bool has_errors) {
    // The "errors" key appears only when there is at least one message, while "has_errors" is
    // written every time.
    if (!errors.empty()) {
        dict_set(dict, "errors", str_list(errors).release());
    }
    dict_set(dict, "has_errors", py_bool(has_errors));
}

}  // namespace

// Writes operation and timestamp, then the counters of the report's own kind, then the error keys.
// With skips_are_errors set, a skipped row alone marks the report as failed: a node load with
// nodes_skipped 2 and no messages gives has_errors True and no "errors" key, while without the
// flag the same report gives False.
PyObject* report_to_dict(const OperationReport& report, bool skips_are_errors) {
    PyRef dict = new_dict();
    PyObject* d = dict.get();
    // The else branch takes every alternative that is neither a node nor a connection report, so
    // it must carry the calculation fields read below.
    std::visit(
        [d, skips_are_errors](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            dict_set(d, "operation", py_str(r.operation));
            dict_set(d, "timestamp", py_str(format_timestamp(r.timestamp)));
            if constexpr (std::is_same_v<T, NodeOperationReport>) {
                dict_set(d, "nodes_created", py_u64(r.nodes_created));
                dict_set(d, "nodes_updated", py_u64(r.nodes_updated));
                dict_set(d, "nodes_skipped", py_u64(r.nodes_skipped));
                dict_set(d, "processing_time_ms", py_float(r.processing_time_ms));
            } else if constexpr (std::is_same_v<T, ConnectionOperationReport>) {
                dict_set(d, "connections_created", py_u64(r.connections_created));
                dict_set(d, "connections_skipped", py_u64(r.connections_skipped));
                dict_set(d, "property_fields_tracked", py_u64(r.property_fields_tracked));
                dict_set(d, "processing_time_ms", py_float(r.processing_time_ms));
            } else {
                dict_set(d, "expression", py_str(r.expression));
                dict_set(d, "nodes_processed", py_u64(r.nodes_processed));
                dict_set(d, "nodes_updated", py_u64(r.nodes_updated));
                dict_set(d, "nodes_with_errors", py_u64(r.nodes_with_errors));
                dict_set(d, "processing_time_ms", py_float(r.processing_time_ms));
                dict_set(d, "is_aggregation", py_bool(r.is_aggregation));
            }
            add_errors(d, r.errors,
                       !r.errors.empty() || (skips_are_errors && skipped_count(r) > 0));
        },
        report);
    // Ownership of the dict passes from the PyRef to the caller here.
    return dict.release();
}

// Describes the plan recorded on the current selection, not on the whole graph.
PyObject* m_explain(GraphObject* self, PyObject* const*) {
    return py_str(explain_plan(self->record.selection->execution_plan));
}

PyObject* m_get_last_report(GraphObject* self, PyObject* const*) {
    const auto& reports = self->record.reports.reports();
    // An empty history gives an empty dict rather than None.
    if (reports.empty()) return check(PyDict_New());
    // The newest report is the last one stored.
    return report_to_dict(reports.back());
}

PyObject* m_get_report_history(GraphObject* self, PyObject* const*) {
    const auto& reports = self->record.reports.reports();
    // Items follow the stored order, index 0 first, each converted with report_to_dict's default
    // flag.
    return filled_list(reports.size(), [&](size_t i) { return report_to_dict(reports[i]); })
        .release();
}

PyObject* m_get_operation_index(GraphObject* self, PyObject* const*) {
    return py_u64(self->record.reports.operation_index());
}

namespace {

// Every row here only reads the record, so all of them take a shared borrow.
const MethodRow kRows[] = {
    {"explain", "()", Borrow::Shared, m_explain,
     "Describe the query plan of the current selection.\n"
     "\n"
     "Returns the steps joined by ' -> ', each with its node count, for example\n"
     "'TYPE_FILTER Person (3 nodes) -> TRAVERSE KNOWS (5 nodes)', or 'No query operations\n"
     "recorded' when there is none."},
    {"get_last_report", "()", Borrow::Shared, m_get_last_report,
     "Return the newest operation report (a load, an update, new connections, ...).\n"
     "\n"
     "Returns the report as a dict (operation, timestamp, counts, processing_time_ms,\n"
     "errors when any, has_errors), or an empty dict when there is none."},
    {"get_operation_index", "()", Borrow::Shared, m_get_operation_index,
     "Return the number of reports recorded over this graph's life.\n"
     "\n"
     "Returns an int."},
    {"get_report_history", "()", Borrow::Shared, m_get_report_history,
     "Return the last ten reports, oldest first.\n"
     "\n"
     "Returns a list of report dicts (as get_last_report gives them)."},
};

}  // namespace

const MethodFamily kReportMethods{kRows};

}  // namespace tw::py
