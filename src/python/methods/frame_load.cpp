/*
 * Checks that the data argument is a DataFrame, reads its column names and the optional column
 * lists, and lets select_load_columns choose which columns a load converts.
 */
#include "python/methods/frame_load.h"

#include "graph/load/column_selection.h"
#include "python/args.h"
#include "python/convert/dataframe.h"

namespace tw::py {

std::vector<std::string> frame_columns_to_load(PyObject* data,
                                               const std::vector<std::string>& required,
                                               PyObject* columns, PyObject* skip_columns,
                                               bool for_connections) {
    require_dataframe(data, "argument 'data'");
    const std::vector<std::string> frame_columns = dataframe_column_names(data, "argument 'data'");
    // A missing skip_columns becomes an empty list, but a missing columns stays nullopt, so "not
    // given" differs from an empty choice.
    const auto skip = arg_opt_str_list(skip_columns, "skip_columns");
    const auto chosen = arg_opt_str_list(columns, "columns");
    return select_load_columns(frame_columns, required, chosen,
                               skip.value_or(std::vector<std::string>{}), for_connections);
}

}  // namespace tw::py
