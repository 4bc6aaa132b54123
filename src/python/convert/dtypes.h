// The pandas and numpy dtypes a load accepts: the column kind each one gives
// and how its cells are read. The one place that knows dtype names.
#pragma once

#include <optional>
#include <string_view>

#include "datatypes/column_store.h"

namespace tw::py {

// How a column's cells are read.
enum class CellSource {
    Integers,     // through an int64 buffer (every integer dtype up to 63 bits of value)
    Unsigned64,   // through a uint64 buffer: values beyond int64 need their own rule
    Float64,      // through a float64 buffer
    NarrowFloat,  // float16/float32: a buffer, but their str() differs from a float64's
    Booleans,     // through a bool buffer
    DateTimes,    // through the int64 view of a datetime64 buffer
    Objects,      // one tolist(), each object converted on its own
};

// Which cells of a column can be missing, and how they are found.
enum class MissingCells {
    Never,       // numpy's integer and bool dtypes have no missing value
    NotANumber,  // numpy's float dtypes: NaN only
    Marked,      // whatever isna() marks
};

struct DtypeRule {
    // The kind the column gets when column_types does not name one; nullopt
    // for a dtype that is refused without such a name.
    std::optional<ColumnType> kind;
    CellSource source = CellSource::Objects;
    MissingCells missing = MissingCells::Marked;
};

// The rule for the text of a dtype ("int64", "UInt8", "Float32", "boolean",
// "datetime64[ns, UTC]", "object", ...), matched case-sensitively.
DtypeRule dtype_rule(std::string_view dtype);

}  // namespace tw::py
