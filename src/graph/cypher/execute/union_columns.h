// The refusal of a UNION whose queries return other column names, met when
// the UNION runs or, for a query that writes, before anything runs.
#pragma once

namespace tw::cypher {

inline constexpr const char* kUnionColumnsDiffer =
    "All sub queries in an UNION must have the same column names";

}  // namespace tw::cypher
