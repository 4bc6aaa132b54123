// The tables of scalar functions (scalar_functions.cpp) and aggregates
// (aggregate_functions.cpp): a new function is one entry in its table,
// found by its lower-cased name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "graph/cypher/executor/executor.h"

namespace tw::cypher {

struct FunctionCallContext {
    const CypherExecutor& executor;
    const ResultRow& row;
    const expr::FunctionCall& call;
    const GroupRows* group;

    Value arg(size_t i) const {
        return i < call.args.size() ? executor.evaluate(call.args[i], row, group) : Value::null();
    }
    // The first argument, evaluated; fails when the call has none.
    Value required_arg() const;
};

using ScalarFunction = Value (*)(const FunctionCallContext& context);
// Runs over the rows of a group; the call's first argument is evaluated
// per row.
using AggregateFunction = Value (*)(const CypherExecutor& executor, const expr::FunctionCall& call,
                                    GroupRows rows);

// The name functions are looked up by: lower-cased, in full Unicode.
std::string function_lookup_name(std::string_view name);

// nullptr when the table has no such function.
ScalarFunction find_scalar_function(std::string_view lower_name);
AggregateFunction find_aggregate_function(std::string_view lower_name);

// The value of a call: an aggregate over `group` when one is given, else a
// scalar function of the row.
Value evaluate_function(const CypherExecutor& executor, const expr::FunctionCall& call,
                        const ResultRow& row, const GroupRows* group);

// Whether count(variable) counts `row`: a node while it lives, a bound edge
// or path, else a value that is not Null.
bool counts_as_present(const CypherExecutor& executor, const Expression& argument,
                       const ResultRow& row);

}  // namespace tw::cypher
