// The tables of scalar functions and aggregates: a new function is one
// entry in its table, found by its lower-cased name.
#pragma once

#include <span>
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
};

using ScalarFunction = Value (*)(const FunctionCallContext& context);
// Runs over the rows of a group; the call's first argument is evaluated
// per row.
using AggregateFunction = Value (*)(const CypherExecutor& executor, const expr::FunctionCall& call,
                                    GroupRows rows);

// nullptr when the table has no such function.
ScalarFunction find_scalar_function(std::string_view lower_name);
AggregateFunction find_aggregate_function(std::string_view lower_name);

}  // namespace tw::cypher
