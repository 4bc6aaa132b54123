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

// One cell (a Python object) as a value of the kind; Absent when the cell
// cannot be read as the kind. A numpy or pandas object converts as its plain
// Python counterpart (counterpart_of in values.h) would, and a 0-d array is
// missing where the value it holds, as a cell, would be; the other objects
// by the kind's rule: integers whole and within range, numbers, Decimals,
// Fractions and number texts by their exact value, str() for text and
// booleans, dates and date texts for dates. Never leaves a Python error set.
Value convert_cell(PyObject* cell, ColumnType kind);

}  // namespace tw::py
