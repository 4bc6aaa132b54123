// What add_nodes and add_connections share: the columns a load takes from
// its frame, and the last step once the frame is read.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/convert/report_dict.h"
#include "python/graph_object.h"

namespace tw::py {

// The columns of the DataFrame `data` (the "data" argument) that a load
// converts, after the `required` ones, as its "columns" and "skip_columns"
// arguments choose them (see select_load_columns).
std::vector<std::string> frame_columns_to_load(PyObject* data,
                                               const std::vector<std::string>& required,
                                               PyObject* columns, PyObject* skip_columns,
                                               bool for_connections);

// The frame is read (pandas code, other threads running meanwhile) before
// the graph is borrowed; then `load` runs, the selection starts afresh and
// the load's report is recorded and returned as a dict.
template <class Load>
PyObject* load_and_report(GraphObject* self, Load&& load) {
    const BorrowGuard guard = borrow_for_call(self, Borrow::Exclusive);
    auto report = load();
    self->record.selection = std::make_shared<CurrentSelection>();
    PyObject* result = report_to_dict(report, /*skips_are_errors=*/true);
    self->record.reports.add_report(std::move(report));
    return result;
}

}  // namespace tw::py
