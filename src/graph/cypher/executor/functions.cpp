/*
 * Finds scalar and aggregate functions by lower-cased name in two small fixed tables, scanned
 * linearly. The scalar `size` measures a string either as list text or as UTF-8 characters. Both
 * aggregates go through for_each_argument, which evaluates the call's first argument per row,
 * skips absent values and, with DISTINCT, drops repeats by identity key. count adds up the rows it
 * is given, and collect gathers their values and returns them as one list-text string.
 */
#include "graph/cypher/executor/functions.h"

#include <string>
#include <utility>

#include "datatypes/hash_map.h"
#include "graph/cypher/executor/identity_key.h"
#include "graph/cypher/executor/list_text.h"

namespace tw::cypher {
namespace {

// ---- scalar functions ----

Value size_of(const FunctionCallContext& context) {
    const Value value = context.arg(0);
    // Anything that is not a string, numbers and Null included, gives Null rather than a size.
    if (value.kind() != ValueKind::String) return Value::null();
    const std::string_view text = value.as_string();
    // A string such as "[1, 2]" is taken as list text and sized by its items, here 2; "[]" gives
    // 0.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return Value::int64(static_cast<int64_t>(parse_list_string(value).size()));
    }
    int64_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "héllo", six bytes,
    // gives 5.
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return Value::int64(characters);
}

const std::pair<std::string_view, ScalarFunction> kScalarFunctions[] = {
    {"size", size_of},
};

// ---- aggregates ----

// Calls fn(row, value) for each row whose first argument is not Null; with
// DISTINCT only for the first row of each distinct value.
template <class Fn>
void for_each_argument(const CypherExecutor& executor, const expr::FunctionCall& call,
                       GroupRows rows, Fn&& fn) {
    // Identity keys already passed on; `key` is reused from row to row to keep its buffer.
    TextMap<bool> seen;
    std::string key;
    for (const ResultRow* row : rows) {
        const Expression& argument = call.args[0];
        Value value = executor.evaluate(argument, *row);
        // When this yields a node, whether the node is live decides presence instead of the
        // evaluated value.
        const NodeIndex* node = bare_node_of(argument, *row);
        // A node counts as itself, present while it lives, whatever its title.
        const bool present = node ? executor.graph().is_live(*node) : !value.is_null();
        if (!present) continue;
        if (call.distinct) {
            key.clear();
            append_identity_key(argument, *row, value, key);
            // emplace fails for a key already seen, so only the first row with each identity
            // reaches fn.
            if (!seen.emplace(key, true).second) continue;
        }
        fn(*row, std::move(value));
    }
}

Value count_rows(const CypherExecutor& executor, const expr::FunctionCall& call, GroupRows rows) {
    // count() and count(*) take the group size directly, rows with Nulls included, and evaluate
    // nothing.
    if (call.args.empty() || call.args[0].get_if<expr::Star>()) {
        return Value::int64(static_cast<int64_t>(rows.size()));
    }
    int64_t count = 0;
    for_each_argument(executor, call, rows, [&](const ResultRow&, Value) { ++count; });
    return Value::int64(count);
}

Value collect_values(const CypherExecutor& executor, const expr::FunctionCall& call,
                     GroupRows rows) {
    std::vector<Value> items;
    if (!call.args.empty()) {
        for_each_argument(executor, call, rows, [&](const ResultRow&, Value value) {
            items.push_back(std::move(value));
        });
    }
    // For example "a" and 1 are written as the text ["a", 1], and an empty group gives "[]".
    return write_list_text(items);
}

const std::pair<std::string_view, AggregateFunction> kAggregateFunctions[] = {
    {"count", count_rows},
    {"collect", collect_values},
};

template <class Table>
auto find_in(const Table& table, std::string_view name) -> decltype(table[0].second) {
    for (const auto& entry : table) {
        if (entry.first == name) return entry.second;
    }
    // The return type is the table's function-pointer type, so nullptr here is a null
    // ScalarFunction or AggregateFunction.
    return nullptr;
}

}  // namespace

ScalarFunction find_scalar_function(std::string_view lower_name) {
    return find_in(kScalarFunctions, lower_name);
}

AggregateFunction find_aggregate_function(std::string_view lower_name) {
    return find_in(kAggregateFunctions, lower_name);
}

}  // namespace tw::cypher
