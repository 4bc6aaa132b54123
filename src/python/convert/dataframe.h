// Reading pandas DataFrames into a ColumnStore.
//
// Columns are read whole: numeric, bool and datetime64 columns through
// numpy's buffer, other columns through one tolist(); missing cells come from
// one isna() per column. Every cell ends up exactly as converting the object
// that item access `column[j]` gives with the converter of the column's kind,
// except that a uint64 value beyond int64 refuses an Int64 column instead of
// going missing. Which dtypes load, and as what kind, is in dtypes.h.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "datatypes/column_store.h"

namespace tw::py {

// TypeError "{where}: '{type}' object cannot be converted to 'DataFrame'"
// unless `data` is a pandas DataFrame (or a subclass of it). `where` names
// the argument ("argument 'data'") or the item ("nodes[0]['data']").
void require_dataframe(PyObject* data, const std::string& where);

// `frame.columns` as texts; TypeError, its message starting with `where`, for
// a name that is not a str and for a `columns` value that is itself a str. A
// repeated name is kept: it is refused only when its column is loaded, where
// item access gives a table instead of a column.
std::vector<std::string> dataframe_column_names(PyObject* frame, const std::string& where);

// Converts the `selected` columns of `data` (after reset_index(drop=True)),
// skipping names the frame lacks. Every column must hold one value per row
// of the frame (ValueError naming the column otherwise). `id_columns` get the kind UniqueId unless
// they hold text or `column_types` (a dict or nullptr) names their type.
// A text column notes the rows of the cells it lost because their text had
// no UTF-8 form (ColumnData::unencodable_rows), for the load to report.
// Raises the Python exception of a failed step (PyErrorAlreadySet) or a
// tw::Error with the conversion's message.
ColumnStore dataframe_to_column_store(PyObject* data, const std::vector<std::string>& id_columns,
                                      const std::vector<std::string>& selected,
                                      PyObject* column_types);

// The per-cell converters, for one Python object each; Absent when the cell
// cannot be read as the kind. Never leave a Python error set.
Value cell_to_unique_id(PyObject* cell);
Value cell_to_i64(PyObject* cell);
Value cell_to_f64(PyObject* cell);
Value cell_to_text(PyObject* cell);
Value cell_to_bool(PyObject* cell);
Value cell_to_date(PyObject* cell);
Value convert_cell(PyObject* cell, ColumnType kind);

}  // namespace tw::py
