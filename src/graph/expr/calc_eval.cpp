#include "graph/expr/calc_eval.h"

#include <cstdio>

#include "datatypes/value_arithmetic.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_text.h"

namespace tw {
namespace {

using Kind = CalcExpr::Kind;

bool fail(const char* verb, const Value& a, const Value& b, std::string& error) {
    error = std::string("Cannot ") + verb + " values: " + debug_text(a) + " and " + debug_text(b);
    return false;
}

// Same-kind integers wrap; an Int64 or Float64 mixed with a Float64 is a
// float operation; a UniqueId mixed with any other number kind has no result.
bool combine_numbers(WrappingOp op, const Value& a, const Value& b, Value& out) {
    const ValueKind ka = a.kind();
    const ValueKind kb = b.kind();
    if (ka == ValueKind::UniqueId || kb == ValueKind::UniqueId) {
        if (ka != kb) return false;
        out = Value::unique_id(wrapping_uint32(op, a.as_unique_id(), b.as_unique_id()));
        return true;
    }
    if (ka == ValueKind::Int64 && kb == ValueKind::Int64) {
        out = Value::int64(wrapping_int64(op, a.as_int64(), b.as_int64()));
        return true;
    }
    const double x = double_of(a);
    const double y = double_of(b);
    out = Value::float64(op == WrappingOp::Add        ? x + y
                         : op == WrappingOp::Subtract ? x - y
                                                      : x * y);
    return true;
}

bool add(const Value& a, const Value& b, Value& out, std::string& error) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (is_number_kind(ka) && is_number_kind(kb)) {
        if (combine_numbers(WrappingOp::Add, a, b, out)) return true;
    } else if (ka == ValueKind::Null && (is_number_kind(kb) || kb == ValueKind::Null)) {
        out = b;
        return true;
    } else if (kb == ValueKind::Null && is_number_kind(ka)) {
        out = a;
        return true;
    }
    return fail("add", a, b, error);
}

bool subtract(const Value& a, const Value& b, Value& out, std::string& error) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == ValueKind::Null) {
        out = Value::null();
        return true;
    }
    if (is_number_kind(ka) && is_number_kind(kb)) {
        if (combine_numbers(WrappingOp::Subtract, a, b, out)) return true;
    } else if (kb == ValueKind::Null && is_number_kind(ka)) {
        out = a;
        return true;
    }
    return fail("subtract", a, b, error);
}

bool multiply(const Value& a, const Value& b, Value& out, std::string& error) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == ValueKind::Null || kb == ValueKind::Null) {
        out = Value::null();
        return true;
    }
    if (is_number_kind(ka) && is_number_kind(kb) &&
        combine_numbers(WrappingOp::Multiply, a, b, out)) {
        return true;
    }
    return fail("multiply", a, b, error);
}

bool divide(const Value& a, const Value& b, Value& out, std::string& error) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    const bool zero = (kb == ValueKind::UniqueId && b.as_unique_id() == 0) ||
                      (kb == ValueKind::Int64 && b.as_int64() == 0) ||
                      (kb == ValueKind::Float64 && b.as_float64() == 0.0);
    if (zero) {
        out = Value::null();
        return true;
    }
    if (is_number_kind(ka) && is_number_kind(kb) &&
        (ka == ValueKind::UniqueId) == (kb == ValueKind::UniqueId)) {
        out = Value::float64(double_of(a) / double_of(b));
        return true;
    }
    if (ka == ValueKind::Null || kb == ValueKind::Null) {
        out = Value::null();
        return true;
    }
    return fail("divide", a, b, error);
}

}  // namespace

bool evaluate_calc_expr(const CalcExpr& tree, std::span<const Value> context, Value& out,
                        std::string& error) {
    switch (tree.kind) {
        case Kind::Number:
            out = Value::float64(tree.number);
            return true;
        case Kind::Variable:
            out = tree.slot < context.size() ? context[tree.slot] : Value::null();
            return true;
        case Kind::Aggregate:
            error = "Nested aggregates not supported";
            return false;
        default:
            break;
    }
    Value left;
    Value right;
    if (!evaluate_calc_expr(*tree.left, context, left, error)) return false;
    if (!evaluate_calc_expr(*tree.right, context, right, error)) return false;
    switch (tree.kind) {
        case Kind::Add:
            return add(left, right, out, error);
        case Kind::Subtract:
            return subtract(left, right, out, error);
        case Kind::Multiply:
            return multiply(left, right, out, error);
        default:
            return divide(left, right, out, error);
    }
}

AggregateCollector::AggregateCollector(const CalcExpr& aggregate)
    : operand_(*aggregate.left), function_(*aggregate.aggregate) {}

void AggregateCollector::add(std::span<const Value> context) {
    ++evaluated_;
    if (!evaluate_calc_expr(operand_, context, value_, error_)) {
        if (failed_++ < 3) sample_errors_.push_back(std::move(error_));
        error_.clear();
        return;
    }
    add_number(value_, summary_);
}

CalcOutcome AggregateCollector::finish() {
    if (evaluated_ > 0 && summary_.count == 0 && failed_ > 0) {
        std::string line = "Warning: All evaluations failed. Sample errors: [";
        for (size_t i = 0; i < sample_errors_.size(); ++i) {
            if (i) line += ", ";
            line += quoted_debug_text(sample_errors_[i]);
        }
        line += "]\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    return {function_.result(summary_, numbers_), std::nullopt};
}

}  // namespace tw
