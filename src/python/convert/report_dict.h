// Operation reports as Python dicts.
#pragma once

#include "graph/store/reports.h"
#include "python/py_ref.h"

namespace tw::py {

// The dict of one report, keys in the report kind's order. "has_errors" is
// true when "errors" is not empty, or, with `skips_are_errors` (the result
// of a load), also when the report counts skipped rows.
PyObject* report_to_dict(const OperationReport& report, bool skips_are_errors = false);

}  // namespace tw::py
