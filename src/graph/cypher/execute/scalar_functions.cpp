// The scalar functions of Cypher, one row each in kScalarFunctions, and the
// dispatch of a call to them or to the aggregates. Wrong argument kinds and
// missing bindings give Null; only a missing argument that a function must
// evaluate is an error.
#include <string>
#include <utility>
#include <vector>

#include "datatypes/ascii_case.h"
#include "datatypes/cancellation.h"
#include "datatypes/json_text.h"
#include "datatypes/unicode_text.h"
#include "datatypes/value_arithmetic.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/list_text.h"
#include "graph/cypher/parse/aggregates.h"

namespace tw::cypher {

Value FunctionCallContext::required_arg() const {
    if (call.args.empty()) fail(call.name + "() needs an argument");
    return executor.evaluate(call.args[0], row, group);
}

namespace {

// The name of the call's first argument when it is a bare variable.
const std::string* variable_arg(const FunctionCallContext& context) {
    if (context.call.args.empty()) return nullptr;
    const auto* variable = context.call.args[0].get_if<expr::Variable>();
    return variable ? &variable->name : nullptr;
}

// The live node that the first argument names, or nullptr.
const NodeIndex* node_arg(const FunctionCallContext& context) {
    const std::string* name = variable_arg(context);
    const NodeIndex* node = name ? context.row.node_bindings.find(*name) : nullptr;
    return node && context.executor.graph().is_live(*node) ? node : nullptr;
}

const RowPath* path_arg(const FunctionCallContext& context) {
    const std::string* name = variable_arg(context);
    return name ? context.row.path_bindings.find(*name) : nullptr;
}

// A list counts its items, any other text its characters.
Value text_length(const Value& value) {
    if (value.kind() != ValueKind::String) return Value::null();
    const std::string_view text = value.as_string();
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return Value::int64(static_cast<int64_t>(parse_list_string(value).size()));
    }
    return Value::int64(static_cast<int64_t>(count_code_points(text)));
}

Value id_of(const FunctionCallContext& context) {
    const NodeIndex* node = node_arg(context);
    return node ? context.executor.graph().node_id(*node) : Value::null();
}

Value type_of(const FunctionCallContext& context) {
    const std::string* name = variable_arg(context);
    const RowEdge* edge = name ? context.row.edge_bindings.find(*name) : nullptr;
    return edge ? Value::string(context.executor.graph().name(edge->connection_type))
                : Value::null();
}

Value labels_of(const FunctionCallContext& context) {
    const NodeIndex* node = node_arg(context);
    if (!node) return Value::null();
    return write_list_text({Value::string(context.executor.graph().node_type_name(*node))});
}

// One JSON object per node, the start node included: the id as its JSON
// value, the title as text, the type.
Value nodes_of(const FunctionCallContext& context) {
    const RowPath* path = path_arg(context);
    if (!path) return Value::null();
    const DirGraph& graph = context.executor.graph();
    std::string text = "[";
    bool first = true;
    auto add = [&](NodeIndex node) {
        poll_cancellation();
        if (!graph.is_live(node)) return;
        if (!first) text += ", ";
        first = false;
        text += "{\"id\": ";
        value_to_json(graph.node_id(node), text);
        text += ", \"title\": ";
        json_string(value_to_string(graph.node_title(node)), text);
        text += ", \"type\": ";
        json_string(graph.node_type_name(node), text);
        text += '}';
    };
    if (!path->lists_start_node()) add(path->source);
    for (const RowPathStep& step : path->steps) add(step.node);
    text += ']';
    return Value::string(std::move(text));
}

// The type of every hop, in order.
Value relationships_of(const FunctionCallContext& context) {
    const RowPath* path = path_arg(context);
    if (!path) return Value::null();
    const DirGraph& graph = context.executor.graph();
    std::vector<Value> types;
    types.reserve(path->hops);
    for (const RowPathStep& step : path->steps) {
        if (step.connection_type != kNoIndex) {
            types.push_back(Value::string(graph.name(step.connection_type)));
        }
    }
    return write_list_text(types);
}

Value length_of(const FunctionCallContext& context) {
    if (const RowPath* path = path_arg(context)) return Value::int64(path->hops);
    return text_length(context.required_arg());
}

// A variable-length relationship is the list of its relationships, one a
// hop. (The size of a path, which is no list, is refused before the run.)
// A value of the same name hides the binding, as it does from expressions.
Value size_of(const FunctionCallContext& context) {
    const std::string* name = variable_arg(context);
    if (name && !context.row.values.find(*name)) {
        if (const RowPath* walk = context.row.path_bindings.find(*name)) {
            return Value::int64(walk->hops);
        }
    }
    return text_length(context.required_arg());
}

template <std::string (*Map)(std::string_view)>
Value mapped_text(const FunctionCallContext& context) {
    const Value value = context.required_arg();
    if (value.kind() != ValueKind::String) return Value::null();
    return Value::string(Map(value.as_string()));
}

Value to_string_of(const FunctionCallContext& context) {
    return Value::string(value_to_string(context.required_arg()));
}

Value to_integer_of(const FunctionCallContext& context) {
    return to_integer_value(context.required_arg());
}

Value to_float_of(const FunctionCallContext& context) {
    return to_float_value(context.required_arg());
}

Value coalesce_of(const FunctionCallContext& context) {
    for (size_t i = 0; i < context.call.args.size(); ++i) {
        Value value = context.arg(i);
        if (!value.is_null()) return value;
    }
    return Value::null();
}

const std::pair<std::string_view, ScalarFunction> kScalarFunctions[] = {
    {"id", id_of},
    {"type", type_of},
    {"labels", labels_of},
    {"nodes", nodes_of},
    {"relationships", relationships_of},
    {"rels", relationships_of},
    {"length", length_of},
    {"size", size_of},
    {"toupper", mapped_text<unicode_uppercase>},
    {"touppercase", mapped_text<unicode_uppercase>},
    {"tolower", mapped_text<unicode_lowercase>},
    {"tolowercase", mapped_text<unicode_lowercase>},
    {"tostring", to_string_of},
    {"tointeger", to_integer_of},
    {"toint", to_integer_of},
    {"tofloat", to_float_of},
    {"coalesce", coalesce_of},
};

}  // namespace

std::string function_lookup_name(std::string_view name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return unicode_lowercase(name);
    }
    std::string out(name);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

ScalarFunction find_scalar_function(std::string_view lower_name) {
    for (const auto& [name, function] : kScalarFunctions) {
        if (name == lower_name) return function;
    }
    return nullptr;
}

Value evaluate_function(const CypherExecutor& executor, const expr::FunctionCall& call,
                        const ResultRow& row, const GroupRows* group) {
    const std::string name = function_lookup_name(call.name);
    if (is_aggregate_name(name)) {
        if (group) return evaluate_aggregate(executor, call, *group);
        // "average" is an aggregate only where aggregates are computed.
        if (name != "average") {
            fail("Aggregate function '" + call.name + "' cannot be used outside of RETURN/WITH");
        }
    }
    ScalarFunction function = find_scalar_function(name);
    if (!function) fail("Unknown function: " + call.name);
    return function(FunctionCallContext{executor, row, call, group});
}

}  // namespace tw::cypher
