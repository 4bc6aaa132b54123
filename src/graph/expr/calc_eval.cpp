/*
 * Evaluates calculation expression trees against one context and feeds aggregates.
 * evaluate_calc_expr recurses through the tree, and the arithmetic helpers decide per pair of
 * value kinds between a result, null and an error. AggregateCollector either evaluates its operand
 * once per row through add or walks a whole column of cells through add_cells, growing one
 * NumberSummary and, where the function needs them, the list of numbers; finish passes both to the
 * function's result and prints a warning when every evaluation failed.
 */
#include "graph/expr/calc_eval.h"

#include <cstdio>

#include "datatypes/value_arithmetic.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_text.h"
#include "graph/expr/aggregate_functions.h"

namespace tw {
namespace {

using Kind = CalcExpr::Kind;

// Always returns false, so callers can end with `return fail(...)`.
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
        // UniqueId only combines with UniqueId, wrapping as 32-bit; UniqueId with Int64 gives
        // false, which the callers turn into an error.
        if (ka != kb) return false;
        out = Value::unique_id(wrapping_uint32(op, a.as_unique_id(), b.as_unique_id()));
        return true;
    }
    if (ka == ValueKind::Int64 && kb == ValueKind::Int64) {
        out = Value::int64(wrapping_int64(op, a.as_int64(), b.as_int64()));
        return true;
    }
    // Reached for Int64 with Float64 or two Float64s: Int64 2 plus Float64 0.5 gives Float64 2.5.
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
    // A null left side gives null whatever the right side is, even text, while a null right side
    // leaves the number: 5 - null is 5.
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
    // Any null gives null before the other side's kind is checked, so null times text is null, not
    // an error.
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
    // The zero divisor is tested first, so any dividend over zero, text or null included, gives
    // null; -0.0 compares equal to 0.0 and counts as zero.
    const bool zero = (kb == ValueKind::UniqueId && b.as_unique_id() == 0) ||
                      (kb == ValueKind::Int64 && b.as_int64() == 0) ||
                      (kb == ValueKind::Float64 && b.as_float64() == 0.0);
    if (zero) {
        out = Value::null();
        return true;
    }
    // Division always yields Float64, so Int64 7 / Int64 2 gives 3.5; a UniqueId divides only with
    // another UniqueId.
    if (is_number_kind(ka) && is_number_kind(kb) &&
        (ka == ValueKind::UniqueId) == (kb == ValueKind::UniqueId)) {
        out = Value::float64(double_of(a) / double_of(b));
        return true;
    }
    // Only a pair of non-null values that are not both numbers of compatible kinds fails; a null
    // on either side gives null.
    if (ka == ValueKind::Null || kb == ValueKind::Null) {
        out = Value::null();
        return true;
    }
    return fail("divide", a, b, error);
}

// What a function reads of the numbers it is given, beyond their count.
struct SummaryNeeds {
    bool sum;      // their sum in sequence order
    bool bounds;   // the smallest and largest that are not NaN
    bool numbers;  // every number
};

// The Boolean the function carries adds the full number list to the parts its kind needs by
// itself.
SummaryNeeds needs_of(const AggregateFunction& function) {
    switch (function.kind) {
        case AggregateKind::Sum:
        case AggregateKind::Mean:
            return {true, false, function.needs_numbers};
        case AggregateKind::StandardDeviation:
            // Always asks for every number, since std_of walks them to sum the squared deviations.
            return {true, false, true};
        case AggregateKind::Min:
        case AggregateKind::Max:
            return {false, true, function.needs_numbers};
        case AggregateKind::Count:
            return {false, false, function.needs_numbers};
        case AggregateKind::Collect:
            break;  // Cypher's alone: calculate never reaches it
    }
    // Unknown kinds ask for everything, so no part of the summary is left unfilled.
    return {true, true, true};
}

// Cells loaded ahead of a column walk: the loads of one cell after another
// are too few to keep memory busy on their own.
constexpr size_t kCellsAhead = 64;

// NumberSummary::add() of every number among `cells`, computing only the
// parts that are asked for. The state lives in locals and the cells that
// are no number or NaN are counted apart, so that a number costs its own
// work only; the sum is one addition after another in sequence order, as
// add() makes it, and the bounds take a number only when it is strictly
// beyond them, which keeps the first of equal numbers (0.0 and -0.0) as
// add() does.
template <bool kSum, bool kBounds, bool kNumbers>
void summarise_cells(std::span<const Value> cells, Value (*text_value)(const Value&),
                     NumberSummary& summary, std::vector<double>& numbers) {
    // Cells that yield no number are counted here and taken off the cell count at the end, instead
    // of touching the summary per cell.
    uint64_t skipped = 0;
    uint64_t nans = 0;
    // Starts from the summary's running state, so several calls fold into one summary.
    double sum = summary.sum;
    double low = summary.low;
    double high = summary.high;
    for (const Value& cell : cells) {
        // Requests the cell 64 places ahead, so its load overlaps the work on this one.
        __builtin_prefetch(&cell + kCellsAhead);
        double x;
        switch (cell.kind()) {
            case ValueKind::Float64:
                x = cell.as_float64();
                break;
            case ValueKind::Int64:
                x = static_cast<double>(cell.as_int64());
                break;
            case ValueKind::UniqueId:
                x = static_cast<double>(cell.as_unique_id());
                break;
            case ValueKind::String: {
                // The caller's text_value decides what text means; only a number it returns
                // counts, all other text is skipped.
                const Value value = text_value(cell);
                if (value.is_number()) {
                    x = double_of(value);
                    break;
                }
                ++skipped;
                continue;
            }
            default:
                ++skipped;
                continue;
        }
        if constexpr (kSum) sum += x;
        if constexpr (kNumbers) numbers.push_back(x);
        if constexpr (kBounds) {
            // x != x holds only for NaN, which also fails both comparisons below and so never
            // moves the bounds; it is counted in count but not in ordered.
            nans += x != x;
            // Strict comparisons keep the first of equal values: after 0.0, a -0.0 is not below
            // it, so low stays 0.0.
            low = x < low ? x : low;
            high = x > high ? x : high;
        }
    }
    // Every cell that gave a number counts, NaN included: 10 cells with 2 skipped add 8.
    const uint64_t count = cells.size() - skipped;
    summary.count += count;
    // ordered grows only when the bounds are computed, as the other instantiations do not track
    // NaN.
    if constexpr (kBounds) summary.ordered += count - nans;
    summary.sum = sum;
    summary.low = low;
    summary.high = high;
}

}  // namespace

bool evaluate_calc_expr(const CalcExpr& tree, std::span<const Value> context, Value& out,
                        std::string& error) {
    switch (tree.kind) {
        case Kind::Number:
            out = Value::float64(tree.number);
            return true;
        case Kind::Variable:
            // A slot past the end of the context reads as null rather than failing.
            out = tree.slot < context.size() ? context[tree.slot] : Value::null();
            return true;
        case Kind::Aggregate:
            // An aggregate belongs at the top, to an AggregateCollector; one met here sits inside
            // another expression.
            error = "Nested aggregates not supported";
            return false;
        default:
            break;
    }
    Value left;
    Value right;
    // The left side is evaluated first, and its error stops the right side from running.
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
            // Any other kind with two operands lands here, so Divide is the fallback.
            return divide(left, right, out, error);
    }
}

AggregateCollector::AggregateCollector(const CalcExpr& aggregate)
    : operand_(*aggregate.left), function_(*aggregate.aggregate) {}

void AggregateCollector::add(std::span<const Value> context) {
    ++evaluated_;
    if (!evaluate_calc_expr(operand_, context, value_, error_)) {
        // Only the first three messages are kept while failed_ counts every failure; error_ is
        // cleared so the next row starts from an empty message.
        if (failed_++ < 3) sample_errors_.push_back(std::move(error_));
        error_.clear();
        return;
    }
    add_number(value_, summary_);
}

void AggregateCollector::add_cells(std::span<const Value> cells,
                                   Value (*text_value)(const Value&)) {
    // Every cell counts as evaluated, but none counts as failed, so this path never triggers the
    // warning in finish.
    evaluated_ += cells.size();
    const SummaryNeeds needs = needs_of(function_);
    // Four instantiations cover the needs: std asks sum and numbers, so takes the full walk; min
    // takes bounds only; count takes the counting-only walk.
    auto* const walk = needs.numbers || (needs.sum && needs.bounds)
                           ? summarise_cells<true, true, true>
                       : needs.bounds ? summarise_cells<false, true, false>
                       : needs.sum    ? summarise_cells<true, false, false>
                                      : summarise_cells<false, false, false>;
    walk(cells, text_value, summary_, numbers_);
}

CalcOutcome AggregateCollector::finish() {
    // Warns only when rows were evaluated, none gave a number and at least one failed: 10 rows
    // whose operands all fail print the first three messages.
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
    // The result is made even from an empty summary; each function then chooses between null and a
    // number.
    return {function_.result(summary_, numbers_), std::nullopt};
}

}  // namespace tw
