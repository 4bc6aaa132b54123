// The tables of scalar functions (scalar_functions.cpp) and aggregates
// (aggregate_functions.cpp): a new function is one entry in its table,
// found by its lower-cased name.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "graph/cypher/execute/executor.h"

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

// The name functions are looked up by: lower-cased, in full Unicode.
std::string function_lookup_name(std::string_view name);

// nullptr when the table has no such function.
ScalarFunction find_scalar_function(std::string_view lower_name);

// The aggregate `call` over the rows of a group, its first argument read
// once per row, in order.
Value evaluate_aggregate(const CypherExecutor& executor, const expr::FunctionCall& call,
                         GroupRows rows);

// One aggregate item of a grouped projection, computed for every group in
// one pass over the rows: each row is fed to its group as it comes.
class GroupedAggregate {
  public:
    // Inactive unless `expression` is itself an aggregate call.
    GroupedAggregate(const CypherExecutor& executor, const Expression& expression);
    ~GroupedAggregate();
    GroupedAggregate(GroupedAggregate&&) noexcept;

    bool active() const noexcept { return state_ != nullptr; }
    // The call's argument (`*` for count(*)).
    const Expression& argument() const;
    void add(size_t group, const ResultRow& row);
    // The argument's value on a row, read by the caller: for an argument
    // that is not a bare variable.
    void add_value(size_t group, const Value& argument);
    Value result(size_t group);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The value of a call: an aggregate over `group` when one is given, else a
// scalar function of the row.
Value evaluate_function(const CypherExecutor& executor, const expr::FunctionCall& call,
                        const ResultRow& row, const GroupRows* group);

// Whether count(variable) counts `row`: a node while it lives, a bound edge
// or path, else a value that is not Null.
bool counts_as_present(const CypherExecutor& executor, const Expression& argument,
                       const ResultRow& row);

}  // namespace tw::cypher
