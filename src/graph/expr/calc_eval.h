// Evaluating calculation expressions: one tree against one context, and an
// aggregate over many contexts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/number_summary.h"
#include "datatypes/value.h"
#include "datatypes/value_kinds.h"
#include "graph/expr/calc_expr.h"

namespace tw {

// The values of a program's variables for one node or connection, in the
// order of its variable list; Null stands for a name the context lacks.
using CalcContext = std::vector<Value>;

// The value, or the message of a failed evaluation.
struct CalcOutcome {
    Value value;
    std::optional<std::string> error;
};

// Evaluates a tree against one context. Literals are Float64; operators
// combine by the language's tables (Null mostly gives way, integers of one
// kind wrap around, division always gives Float64 and by zero gives Null).
// An Aggregate node fails with "Nested aggregates not supported".
bool evaluate_calc_expr(const CalcExpr& tree, std::span<const Value> context, Value& out,
                        std::string& error);

// Feeds one aggregate the value of its operand in each context.
class AggregateCollector {
  public:
    explicit AggregateCollector(const CalcExpr& aggregate);
    void add(std::span<const Value> context);
    // add() of a context in which the operand, a plain variable, has `value`.
    void add_value(const Value& value) {
        ++evaluated_;
        add_number(value, summary_);
    }
    // add_value() of every value that walk(add) hands to add, in order; the
    // running summary stays in registers meanwhile instead of going through
    // memory between one value and the next.
    template <class Walk>
    void add_values(Walk&& walk) {
        NumberSummary summary = summary_;
        uint64_t evaluated = evaluated_;
        walk([&](const Value& value) {
            ++evaluated;
            add_number(value, summary);
        });
        summary_ = summary;
        evaluated_ = evaluated;
    }
    // add_value() of every cell of a column run in turn, an Absent cell
    // being Null and a String cell being the value text_value(cell) gives.
    // The walk does only what the function needs (its count and sum, or
    // its bounds, or every number) with its running state held in locals;
    // the summary it leaves is the one add_value() would have.
    void add_cells(std::span<const Value> cells, Value (*text_value)(const Value&));
    // Room for `values` more values, when the function keeps every number.
    void reserve(size_t values) {
        if (function_.needs_numbers) numbers_.reserve(numbers_.size() + values);
    }
    // Starts over for another set of contexts, keeping the memory taken so far.
    void restart() noexcept {
        summary_ = NumberSummary();
        numbers_.clear();
        evaluated_ = 0;
        failed_ = 0;
        sample_errors_.clear();
    }
    // The aggregate's Float64 (or Null, for some functions over no number).
    // When contexts were evaluated, none gave a number and some failed, prints
    // "Warning: All evaluations failed. Sample errors: [...]" to the
    // process's standard output.
    CalcOutcome finish();

    const CalcExpr& operand() const noexcept { return operand_; }

  private:
    void add_number(const Value& value, NumberSummary& summary) {
        const ValueKind kind = value.kind();
        if (kind != ValueKind::Int64 && kind != ValueKind::Float64 && kind != ValueKind::UniqueId) {
            return;
        }
        const double x = double_of(value);
        summary.add(x);
        if (function_.needs_numbers) numbers_.push_back(x);
    }

    const CalcExpr& operand_;
    const AggregateFunction& function_;
    NumberSummary summary_;
    std::vector<double> numbers_;
    uint64_t evaluated_ = 0;
    uint64_t failed_ = 0;
    std::vector<std::string> sample_errors_;
    Value value_;
    std::string error_;
};

// The value of `tree` over the contexts that walk(fn) hands to fn one by
// one: an aggregate over all of them, any other tree over exactly one
// ("Expected single object for non-aggregate expression" otherwise).
template <class Walk>
CalcOutcome evaluate_for_contexts(const CalcExpr& tree, Walk&& walk) {
    if (tree.kind == CalcExpr::Kind::Aggregate) {
        AggregateCollector collector(tree);
        walk([&](std::span<const Value> context) { collector.add(context); });
        return collector.finish();
    }
    size_t contexts = 0;
    CalcOutcome single;
    walk([&](std::span<const Value> context) {
        if (contexts++ > 0) return;
        std::string error;
        if (!evaluate_calc_expr(tree, context, single.value, error)) {
            single.value = Value::null();
            single.error = std::move(error);
        }
    });
    if (contexts != 1)
        return {Value::null(), "Expected single object for non-aggregate expression"};
    return single;
}

}  // namespace tw
