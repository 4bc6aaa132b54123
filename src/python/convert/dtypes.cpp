/*
 * Maps a dtype's name, as text, to the column kind it loads as, where its cells are read from, and
 * how its missing cells show. The lookup is an exact, case-sensitive match against a fixed table,
 * so numpy's "int8" and pandas' "Int8" hit different rows. Any name starting with "datetime64",
 * with or without a unit or time zone, falls to one DateTime rule after the table.
 */
#include "python/convert/dtypes.h"

namespace tw::py {
namespace {

// One table entry. A row that leaves out the missing rule gets Marked, which here is every pandas
// extension, object and string dtype.
struct DtypeRow {
    std::string_view name;
    ColumnType kind;
    CellSource source;
    MissingCells missing = MissingCells::Marked;
};

// numpy dtypes, then the pandas nullable extension dtypes of the same width.
constexpr DtypeRow kDtypes[] = {
    {"int8", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"int16", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"int32", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"int64", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"uint8", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"uint16", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"uint32", ColumnType::Int64, CellSource::Integers, MissingCells::Never},
    {"uint64", ColumnType::Int64, CellSource::Unsigned64, MissingCells::Never},
    {"float16", ColumnType::Float64, CellSource::NarrowFloat, MissingCells::NotANumber},
    {"float32", ColumnType::Float64, CellSource::NarrowFloat, MissingCells::NotANumber},
    {"float64", ColumnType::Float64, CellSource::Float64, MissingCells::NotANumber},
    {"bool", ColumnType::Boolean, CellSource::Booleans, MissingCells::Never},
    {"Int8", ColumnType::Int64, CellSource::Integers},
    {"Int16", ColumnType::Int64, CellSource::Integers},
    {"Int32", ColumnType::Int64, CellSource::Integers},
    {"Int64", ColumnType::Int64, CellSource::Integers},
    {"UInt8", ColumnType::Int64, CellSource::Integers},
    {"UInt16", ColumnType::Int64, CellSource::Integers},
    {"UInt32", ColumnType::Int64, CellSource::Integers},
    {"UInt64", ColumnType::Int64, CellSource::Unsigned64},
    {"Float32", ColumnType::Float64, CellSource::NarrowFloat},
    {"Float64", ColumnType::Float64, CellSource::Float64},
    {"boolean", ColumnType::Boolean, CellSource::Booleans},
    {"object", ColumnType::String, CellSource::Objects},
    {"str", ColumnType::String, CellSource::Objects},
    {"string", ColumnType::String, CellSource::Objects},
    {"string[python]", ColumnType::String, CellSource::Objects},
    {"string[pyarrow]", ColumnType::String, CellSource::Objects},
};

// "datetime64[unit]" and "datetime64[unit, tz]" in every unit.
constexpr std::string_view kDateTimePrefix = "datetime64";

}  // namespace

// Scans the rows in order and returns the first whose name equals the text exactly.
DtypeRule dtype_rule(std::string_view dtype) {
    for (const DtypeRow& row : kDtypes) {
        if (row.name == dtype) return DtypeRule{row.kind, row.source, row.missing};
    }
    // Example: "datetime64[ns, UTC]" matches no row but starts with the prefix, so it becomes
    // DateTime read from DateTimes, with Marked missing cells.
    if (dtype.starts_with(kDateTimePrefix)) {
        return DtypeRule{ColumnType::DateTime, CellSource::DateTimes, MissingCells::Marked};
    }
    // Any other name, such as "category", gets a value-initialized DtypeRule.
    return DtypeRule{};
}

}  // namespace tw::py
