/*
 * Prepares the conditions on one key for testing many values. The constructor picks a Text fast
 * path for a lone string equality, or folds equalities, comparisons and Between with numeric
 * operands into one integer range and one double range. Any other set of conditions leaves only
 * the general test, which asks each condition's matches in turn.
 */
#include "graph/query/key_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datatypes/value_kinds.h"

namespace tw {

namespace {

// A NaN operand is refused, since every comparison with NaN fails and cannot become a range bound.
bool usable_bound(const Value& v) {
    return v.is_number() && !(v.kind() == ValueKind::Float64 && std::isnan(v.as_float64()));
}

}  // namespace

KeyTest::KeyTest(const std::vector<FilterCondition>& conditions)
    : conditions_(&conditions),
      absent_passes_(conditions_hold(conditions, nullptr)),
      low_d_(-std::numeric_limits<double>::infinity()),
      high_d_(std::numeric_limits<double>::infinity()) {
    if (conditions.size() == 1 && conditions[0].op() == ConditionOp::Equals &&
        conditions[0].operand().kind() == ValueKind::String) {
        fast_ = Fast::Text;
        text_ = conditions[0].operand().as_string();
    } else if (!conditions.empty() && prepare_numeric_range()) {
        fast_ = Fast::Numeric;
        // The inline Int64 range check is offered only when no Float64 bound turned
        // integer_bounds_ off.
        integer_range_ = integer_bounds_;
    }
}

// A conjunction of equalities and comparisons with numbers is one range.
bool KeyTest::prepare_numeric_range() {
    // Tightens both lower bounds: the integer one exactly (x > 5 becomes low 6) and the double one
    // with its inclusiveness; at equal doubles an exclusive bound wins, so x >= 3 and x > 3 keep x
    // > 3.
    auto raise_low = [&](const Value& x, bool inclusive) {
        if (is_integer_kind(x.kind())) {
            const int64_t i = integer_of(x);
            // i + 1 would overflow here; low INT64_MAX with high at most INT64_MAX - 1 leaves low
            // above high, a range no integer passes.
            if (!inclusive && i == INT64_MAX) {
                low_ = INT64_MAX;  // nothing is above: an empty range
                high_ = std::min(high_, INT64_MAX - 1);
            } else {
                low_ = std::max(low_, inclusive ? i : i + 1);
            }
        } else {
            integer_bounds_ = false;
        }
        const double d = double_of(x);
        if (d > low_d_) {
            low_d_ = d;
            low_inclusive_ = inclusive;
        } else if (d == low_d_) {
            low_inclusive_ = low_inclusive_ && inclusive;
        }
    };
    auto lower_high = [&](const Value& x, bool inclusive) {
        if (is_integer_kind(x.kind())) {
            const int64_t i = integer_of(x);
            // The mirror of raise_low: i - 1 would overflow, so high INT64_MIN with low at least
            // INT64_MIN + 1 makes the range empty.
            if (!inclusive && i == INT64_MIN) {
                high_ = INT64_MIN;
                low_ = std::max(low_, INT64_MIN + 1);
            } else {
                high_ = std::min(high_, inclusive ? i : i - 1);
            }
        } else {
            integer_bounds_ = false;
        }
        const double d = double_of(x);
        if (d < high_d_) {
            high_d_ = d;
            high_inclusive_ = inclusive;
        } else if (d == high_d_) {
            high_inclusive_ = high_inclusive_ && inclusive;
        }
    };
    // Integers compare exactly with integer operands but as doubles with
    // Float64 ones; one range keeps one of the two, so the operands must
    // agree.
    bool integer_operands = false;
    bool float_operands = false;
    for (const FilterCondition& c : *conditions_) {
        const Value& x = c.operand();
        if (!usable_bound(x)) return false;
        // Between's upper bound is an operand too; the upper() of the other ops is ignored.
        for (const Value* bound : {&x, &c.upper()}) {
            if (bound == &c.upper() && c.op() != ConditionOp::Between) continue;
            (is_integer_kind(bound->kind()) ? integer_operands : float_operands) = true;
        }
        // Mixed operands, such as x > 1 and x < 2.5, would need exact and double comparisons at
        // once, so they keep the general path.
        if (integer_operands && float_operands) return false;
        switch (c.op()) {
            case ConditionOp::Equals:
                raise_low(x, true);
                lower_high(x, true);
                break;
            case ConditionOp::GreaterThan:
                raise_low(x, false);
                break;
            case ConditionOp::GreaterThanEquals:
                raise_low(x, true);
                break;
            case ConditionOp::LessThan:
                lower_high(x, false);
                break;
            case ConditionOp::LessThanEquals:
                lower_high(x, true);
                break;
            case ConditionOp::Between:
                if (!usable_bound(c.upper())) return false;
                raise_low(x, true);
                lower_high(c.upper(), true);
                break;
            // Any other op ends the numeric path, and the conditions are tested one by one.
            default:
                return false;
        }
    }
    return true;
}

bool KeyTest::passes_in_general(const Value& v) const noexcept {
    return std::all_of(conditions_->begin(), conditions_->end(),
                       [&](const FilterCondition& c) { return c.matches(v); });
}

}  // namespace tw
