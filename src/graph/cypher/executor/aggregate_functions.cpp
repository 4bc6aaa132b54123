// The aggregates of RETURN and WITH, one row each in kAggregateFunctions.
// Each reads its first argument once per row of the group, in row order;
// Null values are skipped.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value_compare.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/executor/functions.h"
#include "graph/cypher/executor/identity_key.h"
#include "graph/cypher/executor/list_text.h"
#include "graph/cypher/executor/value_reader.h"

namespace tw::cypher {
namespace {

const Value kNull;

const Expression& first_argument(const expr::FunctionCall& call) {
    if (call.args.empty()) fail(call.name + "() needs an argument");
    return call.args[0];
}

using SeenTexts = HashSet<std::string, TextHash, TextEq>;

// Whether count() and collect() take a row, and under which DISTINCT key: a
// bare node variable while its node lives, keyed by the node; a bare edge or
// path variable where it is bound, keyed by the binding (only count() asks
// for these: they have no value to collect); else a value that is not Null,
// keyed by its text. `value` is read only when needed.
class PresenceTest {
  public:
    PresenceTest(const CypherExecutor& executor, const Expression& argument, bool with_bindings)
        : executor_(executor),
          argument_(argument),
          variable_(argument.get_if<expr::Variable>()),
          with_bindings_(with_bindings),
          reader_(executor, argument) {}

    // Fills `key` (when `keyed`) and `value` (when `wants_value`).
    bool present(const ResultRow& row, bool keyed, bool wants_value, std::string& key,
                 const Value*& value) {
        value = &kNull;
        if (variable_ && !row.values.find(variable_->name)) {
            if (const NodeIndex* node = row.node_bindings.find(variable_->name)) {
                if (!executor_.graph().is_live(*node)) return false;
                if (wants_value) value = &reader_.read(row);
                if (keyed) append_identity_key(argument_, row, *value, key);
                return true;
            }
            if (with_bindings_ && append_binding_key(row, keyed, key)) return true;
        }
        value = &reader_.read(row);
        if (value->is_null() || value->is_absent()) return false;
        if (keyed) append_identity_key(argument_, row, *value, key);
        return true;
    }

  private:
    bool append_binding_key(const ResultRow& row, bool keyed, std::string& key) const {
        if (const RowEdge* edge = row.edge_bindings.find(variable_->name)) {
            if (keyed) key += "\x1d" + std::to_string(edge->edge);
            return true;
        }
        const RowPath* path = row.path_bindings.find(variable_->name);
        if (!path) return false;
        if (keyed) {
            key += "\x1c" + std::to_string(path->source);
            for (const RowPathStep& step : path->steps) key += "," + std::to_string(step.node);
        }
        return true;
    }

    const CypherExecutor& executor_;
    const Expression& argument_;
    const expr::Variable* variable_;
    bool with_bindings_;
    ValueReader reader_;
};

// Calls fn(row, value) for each present row; with DISTINCT only for the
// first row of each key.
template <class Fn>
void for_each_present(const CypherExecutor& executor, const expr::FunctionCall& call,
                      GroupRows rows, bool with_bindings, bool wants_value, Fn&& fn) {
    PresenceTest test(executor, first_argument(call), with_bindings);
    SeenTexts seen;
    std::string key;
    for (const ResultRow* row : rows) {
        key.clear();
        const Value* value = nullptr;
        if (!test.present(*row, call.distinct, wants_value, key, value)) continue;
        if (call.distinct && !seen.insert(key).second) continue;
        fn(*value);
    }
}

Value count_rows(const CypherExecutor& executor, const expr::FunctionCall& call, GroupRows rows) {
    if (first_argument(call).get_if<expr::Star>()) {
        return Value::int64(static_cast<int64_t>(rows.size()));
    }
    int64_t count = 0;
    for_each_present(executor, call, rows, true, false, [&](const Value&) { ++count; });
    return Value::int64(count);
}

Value collect_values(const CypherExecutor& executor, const expr::FunctionCall& call,
                     GroupRows rows) {
    std::vector<Value> items;
    for_each_present(executor, call, rows, false, true,
                     [&](const Value& value) { items.push_back(value); });
    return write_list_text(items);
}

// Calls fn(x) for each number among the argument's values, in row order;
// integers become doubles, texts and other kinds are skipped. DISTINCT drops
// a number whose bit pattern came before (2 and 2.0 are one, 0.0 and -0.0
// two).
template <class Fn>
void for_each_number(const CypherExecutor& executor, const expr::FunctionCall& call, GroupRows rows,
                     Fn&& fn) {
    ValueReader reader(executor, first_argument(call));
    HashSet<uint64_t> seen;
    for (const ResultRow* row : rows) {
        const Value& value = reader.read(*row);
        if (!value.is_number()) continue;
        const double x = double_of(value);
        if (call.distinct && !seen.insert(std::bit_cast<uint64_t>(x)).second) continue;
        fn(x);
    }
}

// Added in row order from negative zero, so a sum of -0.0 alone stays -0.0.
struct RunningSum {
    double total = -0.0;
    int64_t count = 0;
    void add(double x) {
        total += x;
        ++count;
    }
};

Value sum_numbers(const CypherExecutor& executor, const expr::FunctionCall& call, GroupRows rows) {
    RunningSum sum;
    for_each_number(executor, call, rows, [&](double x) { sum.add(x); });
    return sum.count ? Value::float64(sum.total) : Value::int64(0);
}

Value mean_of_numbers(const CypherExecutor& executor, const expr::FunctionCall& call,
                      GroupRows rows) {
    RunningSum sum;
    for_each_number(executor, call, rows, [&](double x) { sum.add(x); });
    return sum.count ? Value::float64(sum.total / static_cast<double>(sum.count)) : Value::null();
}

// The sample standard deviation.
Value std_of_numbers(const CypherExecutor& executor, const expr::FunctionCall& call,
                     GroupRows rows) {
    std::vector<double> numbers;
    for_each_number(executor, call, rows, [&](double x) { numbers.push_back(x); });
    if (numbers.size() < 2) return Value::null();
    RunningSum sum;
    for (double x : numbers) sum.add(x);
    const double mean = sum.total / static_cast<double>(numbers.size());
    double squares = -0.0;
    for (double x : numbers) squares += (x - mean) * (x - mean);
    return Value::float64(std::sqrt(squares / static_cast<double>(numbers.size() - 1)));
}

bool is_nan(const Value& value) {
    return value.kind() == ValueKind::Float64 && std::isnan(value.as_float64());
}

// The first value that no later one beats (`wanted`: Less for the minimum).
// Values that cannot be ordered against the current one leave it in place;
// NaN is passed over unless nothing else came.
template <Ordering Wanted>
Value extreme_value(const CypherExecutor& executor, const expr::FunctionCall& call,
                    GroupRows rows) {
    ValueReader reader(executor, first_argument(call));
    std::optional<Value> best;
    std::optional<Value> nan;
    for (const ResultRow* row : rows) {
        const Value& value = reader.read(*row);
        if (value.is_null() || value.is_absent()) continue;
        if (is_nan(value)) {
            if (!nan) nan = value;
        } else if (!best || compare_values(value, *best) == Wanted) {
            best = value;
        }
    }
    if (best) return std::move(*best);
    return nan ? std::move(*nan) : Value::null();
}

const std::pair<std::string_view, AggregateFunction> kAggregateFunctions[] = {
    {"count", count_rows},
    {"sum", sum_numbers},
    {"avg", mean_of_numbers},
    {"mean", mean_of_numbers},
    {"average", mean_of_numbers},
    {"min", extreme_value<Ordering::Less>},
    {"max", extreme_value<Ordering::Greater>},
    {"std", std_of_numbers},
    {"collect", collect_values},
};

}  // namespace

bool counts_as_present(const CypherExecutor& executor, const Expression& argument,
                       const ResultRow& row) {
    PresenceTest test(executor, argument, true);
    std::string key;
    const Value* value = nullptr;
    return test.present(row, false, false, key, value);
}

AggregateFunction find_aggregate_function(std::string_view lower_name) {
    for (const auto& [name, function] : kAggregateFunctions) {
        if (name == lower_name) return function;
    }
    return nullptr;
}

}  // namespace tw::cypher
