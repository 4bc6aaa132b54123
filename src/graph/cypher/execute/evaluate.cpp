// Expression evaluation. Evaluation is total apart from a few named errors:
// unbound names, gone nodes, missing properties and operands of the wrong
// kind give Null.
#include <cmath>
#include <optional>
#include <string>

#include "datatypes/ascii_case.h"
#include "datatypes/cancellation.h"
#include "datatypes/overloaded.h"
#include "datatypes/value_arithmetic.h"
#include "datatypes/value_compare.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_text.h"
#include "graph/cypher/execute/bound_variable.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/list_text.h"

namespace tw::cypher {
namespace {

// Division is always done in floating point, even for two Int64 operands: 7 / 2 gives Float64 3.5,
// not 3. Any operand that is not a number, or a divisor equal to zero, gives Null instead of an
// error or an infinity.
Value divide_values(const Value& left, const Value& right) {
    if (!left.is_number() || !right.is_number()) return Value::null();
    const double divisor = double_of(right);
    if (divisor == 0.0) return Value::null();
    return Value::float64(double_of(left) / divisor);
}

// expr::Add, Subtract, Multiply and Divide, by their operator number.
constexpr Value (*kArithmetic[])(const Value&, const Value&) = {add_values, subtract_values,
                                                                multiply_values, divide_values};

// Negation of Int64 goes through unsigned arithmetic, so the subtraction is never signed overflow.
// The smallest Int64 comes back as itself. Float64 simply flips its sign. Every other kind, Null
// included, gives Null.
Value negate_value(const Value& v) {
    if (v.kind() == ValueKind::Int64) {
        return Value::int64(static_cast<int64_t>(0 - static_cast<uint64_t>(v.as_int64())));
    }
    if (v.kind() == ValueKind::Float64) return Value::float64(-v.as_float64());
    return Value::null();
}

// The variable is looked up as a node, then an edge, then a path, then a plain value, and the
// first kind that binds it wins. Node properties go through resolve_node_property. Edges and paths
// answer only the names handled below.
Value property_of(const CypherExecutor& ex, const ResultRow& row, const expr::PropertyAccess& n) {
    if (const NodeIndex* node = row.node_bindings.find(n.variable)) {
        return resolve_node_property(ex.graph(), *node, n.property);
    }
    if (const RowEdge* edge = row.edge_bindings.find(n.variable)) {
        const DirGraph& graph = ex.graph();
        // The type is read from the row's own RowEdge. So it answers even after the edge was
        // removed, which forget_removed allows by keeping the type in the binding.
        if (n.property == "connection_type" || n.property == "type") {
            return Value::string(graph.name(edge->connection_type));
        }
        // A property name the graph never interned cannot be stored on any edge, so it gives Null
        // without a lookup. A removed edge also gives Null rather than reading a freed slot.
        const auto name = graph.find_name(n.property);
        if (!name || !graph.is_live_edge(edge->edge)) return Value::null();
        const Value* value = graph.edge_property(edge->edge, *name);
        return value && !value->is_absent() ? *value : Value::null();
    }
    if (const RowPath* path = row.path_bindings.find(n.variable)) {
        if (n.property == "hops" || n.property == "length") return Value::int64(path->hops);
        return Value::null();
    }
    // A plain value binding answers with the whole value, whatever property is named: for a value
    // x, both x.a and x.b give x.
    if (const Value* value = row.values.find(n.variable)) return *value;
    return Value::null();
}

// labels(n)[0] reads the node type without building list text.
bool is_labels_shortcut(const expr::IndexAccess& n) {
    // Only the shape is checked here: a call named labels in any letter case, a variable as its
    // first argument, and an Int64 literal as the index. The IndexAccess branch of evaluate then
    // reads the node type directly.
    const auto* call = n.expr->get_if<expr::FunctionCall>();
    const auto* index = n.index->get_if<expr::Literal>();
    return call && equals_ignore_ascii_case(call->name, "labels") && !call->args.empty() &&
           call->args[0].get_if<expr::Variable>() && index &&
           index->value.kind() == ValueKind::Int64;
}

}  // namespace

// Each expression kind is dispatched to its own branch. `group` travels down every nested
// evaluation so that aggregate functions see the rows of their group. The only direct error raised
// here is a non-numeric index.
Value CypherExecutor::evaluate(const Expression& expression, const ResultRow& row,
                               const GroupRows* group) const {
    auto eval = [&](const Expression& e) { return evaluate(e, row, group); };
    return std::visit(
        Overloaded{
            [&](const expr::PropertyAccess& n) { return property_of(*this, row, n); },
            [&](const expr::Variable& n) {
                // A value binding shadows a node binding of the same name. A bare node variable
                // evaluates to the node's title value.
                if (const Value* value = row.values.find(n.name)) return *value;
                if (const NodeIndex* node = row.node_bindings.find(n.name)) {
                    return node_title_value(graph_, *node);
                }
                return Value::null();
            },
            [](const expr::Literal& n) { return n.value; },
            [&](const expr::FunctionCall& n) { return evaluate_function(*this, n, row, group); },
            [&]<int K>(const expr::Arithmetic<K>& n) {
                // The left operand is evaluated before the right, and K picks the function from
                // kArithmetic in the order Add, Subtract, Multiply, Divide.
                Value left = eval(*n.left);
                return kArithmetic[K](left, eval(*n.right));
            },
            [&](const expr::Negate& n) { return negate_value(eval(*n.operand)); },
            [](const expr::Star&) { return Value::int64(1); },
            [&](const expr::ListLiteral& n) {
                // Lists are carried as list text. Whatever consumes them, such as indexing and
                // comprehensions, parses that text back with parse_list_string.
                std::vector<Value> items;
                items.reserve(n.items.size());
                for (const Expression& item : n.items) items.push_back(eval(item));
                return write_list_text(items);
            },
            [&](const expr::Case& n) {
                // In the simple form the operand is evaluated once. A branch whose condition is a
                // predicate is skipped. bound_variables_equal is asked first and, when it gives an
                // answer, that answer decides; otherwise the evaluated values are compared with
                // values_equal. The first matching branch wins.
                if (n.operand) {
                    const Value operand = eval(**n.operand);
                    for (const expr::CaseBranch& branch : n.when_clauses) {
                        const auto* condition = std::get_if<Box<Expression>>(&branch.condition);
                        if (!condition) continue;
                        const std::optional<bool> same =
                            bound_variables_equal(graph_, row, **n.operand, **condition);
                        if (same ? *same : values_equal(operand, eval(**condition))) {
                            return eval(*branch.result);
                        }
                    }
                } else {
                    // In the searched form only predicate conditions count, tested against the row
                    // and its group. With no matching branch, ELSE gives the result, or Null if
                    // there is none.
                    for (const expr::CaseBranch& branch : n.when_clauses) {
                        const auto* condition = std::get_if<Box<Predicate>>(&branch.condition);
                        if (condition && evaluate_predicate(**condition, row, group)) {
                            return eval(*branch.result);
                        }
                    }
                }
                return n.else_expr ? eval(**n.else_expr) : Value::null();
            },
            [&](const expr::Parameter& n) { return param(n.name); },
            [&](const expr::ListComprehension& n) {
                std::vector<Value> kept;
                // The copy gives each element a scope of its own. give_value replaces the variable
                // on every pass, so the caller's row never sees the binding.
                ResultRow scope = row;
                for (Value& element : parse_list_string(eval(*n.list_expr))) {
                    // Per item: a comprehension inside another one does work
                    // that grows with the square of the list, on one row.
                    poll_cancellation();
                    scope.give_value(n.variable, element);
                    // The filter decides per element, as WHERE per row: it
                    // computes no aggregate, also inside an aggregating item.
                    if (n.filter && !evaluate_predicate(**n.filter, scope)) continue;
                    // The map expression, unlike the filter, receives `group`, so an aggregate
                    // inside it is computed over the enclosing group. Without a map the element
                    // itself is kept.
                    kept.push_back(n.map_expr ? evaluate(**n.map_expr, scope, group)
                                              : std::move(element));
                }
                return write_list_text(kept);
            },
            [&](const expr::IndexAccess& n) {
                if (is_labels_shortcut(n)) {
                    const auto& call = *n.expr->get_if<expr::FunctionCall>();
                    // A node has a single type, so any index other than 0 gives Null. A variable
                    // that is unbound or names a removed node also gives Null.
                    if (n.index->get_if<expr::Literal>()->value.as_int64() != 0) {
                        return Value::null();
                    }
                    const NodeIndex* node =
                        row.node_bindings.find(call.args[0].get_if<expr::Variable>()->name);
                    if (!node || !graph_.is_live(*node)) return Value::null();
                    return Value::string(graph_.node_type_name(*node));
                }
                const Value list = eval(*n.expr);
                const Value index = eval(*n.index);
                // A Float64 index is saturated into int64 range and NaN becomes 0. A negative
                // index counts from the end: with three items, -1 becomes -1 + 3 = 2, the last
                // item, while -4 stays negative and gives Null. An index past the end also gives
                // Null.
                int64_t i = 0;
                if (index.kind() == ValueKind::Int64) {
                    i = index.as_int64();
                } else if (index.kind() == ValueKind::Float64) {
                    i = std::isnan(index.as_float64()) ? 0 : saturating_int64(index.as_float64());
                } else {
                    fail("Index must be an integer, got " + debug_text(index));
                }
                std::vector<Value> items = parse_list_string(list);
                const auto size = static_cast<int64_t>(items.size());
                if (i < 0) i += size;
                if (i < 0 || i >= size) return Value::null();
                return std::move(items[static_cast<size_t>(i)]);
            },
        },
        expression.node);
}

namespace {

// An operand of a minus or of indexing as written: an arithmetic operand or
// another minus in parentheses, as the minus and the index bind tighter.
std::string format_tight_operand(const Expression& operand) {
    // Arithmetic and negation operands are parenthesised because minus and indexing bind tighter.
    // Negating a + b prints as -(a + b); without the parentheses it would read as -a + b.
    const ExpressionKind kind = operand.kind();
    const bool loose = kind == ExpressionKind::Add || kind == ExpressionKind::Subtract ||
                       kind == ExpressionKind::Multiply || kind == ExpressionKind::Divide ||
                       kind == ExpressionKind::Negate;
    return loose ? "(" + format_expression(operand) + ")" : format_expression(operand);
}

}  // namespace

// The text is rebuilt from the tree: literals show as plain text, a CASE shows only as "CASE", and
// a comprehension filter is shortened to "WHERE ...". Lists and function arguments are joined with
// ", ".
std::string format_expression(const Expression& expression) {
    auto join = [](const std::vector<Expression>& items) {
        std::string out;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            out += format_expression(items[i]);
        }
        return out;
    };
    return std::visit(
        Overloaded{
            [](const expr::PropertyAccess& n) { return n.variable + "." + n.property; },
            [](const expr::Variable& n) { return n.name; },
            [](const expr::Literal& n) { return value_to_string(n.value); },
            [&](const expr::FunctionCall& n) {
                return n.name + (n.distinct ? "(DISTINCT " : "(") + join(n.args) + ")";
            },
            [](const expr::Add& n) {
                return format_expression(*n.left) + " + " + format_expression(*n.right);
            },
            [](const expr::Subtract& n) {
                return format_expression(*n.left) + " - " + format_expression(*n.right);
            },
            [](const expr::Multiply& n) {
                return format_expression(*n.left) + " * " + format_expression(*n.right);
            },
            [](const expr::Divide& n) {
                return format_expression(*n.left) + " / " + format_expression(*n.right);
            },
            [](const expr::Negate& n) { return "-" + format_tight_operand(*n.operand); },
            [](const expr::Star&) { return std::string("*"); },
            [&](const expr::ListLiteral& n) { return "[" + join(n.items) + "]"; },
            [](const expr::Case&) { return std::string("CASE"); },
            [](const expr::Parameter& n) { return "$" + n.name; },
            [](const expr::ListComprehension& n) {
                std::string out = "[" + n.variable + " IN " + format_expression(*n.list_expr);
                if (n.filter) out += " WHERE ...";
                if (n.map_expr) out += " | " + format_expression(**n.map_expr);
                return out + "]";
            },
            [](const expr::IndexAccess& n) {
                return format_tight_operand(*n.expr) + "[" + format_expression(*n.index) + "]";
            },
        },
        expression.node);
}

}  // namespace tw::cypher
