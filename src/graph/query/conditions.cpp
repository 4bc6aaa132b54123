// Testing one value against a filter condition.
#include <algorithm>
#include <bit>
#include <cmath>

#include "datatypes/cancellation.h"
#include "datatypes/dates.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_kinds.h"
#include "datatypes/value_ops.h"
#include "graph/query/filter_types.h"

namespace tw {

namespace {

// Below this many members a linear walk beats hashing.
constexpr size_t kHashedInMinimum = 8;

// Only String operands get a day number. Text that parses as no date gives nullopt.
std::optional<int32_t> date_of_text(const Value& operand) {
    if (operand.kind() != ValueKind::String) return std::nullopt;
    return parse_date_any_format(operand.as_string());
}

// compare_values(v, x), with the date that a text operand reads as parsed
// once instead of at every comparison against a DateTime value.
Ordering order(const Value& v, const Value& x, const std::optional<int32_t>& x_days) noexcept {
    if (v.kind() == ValueKind::DateTime && x.kind() == ValueKind::String) {
        // When the text operand is not a date, a DateTime is neither above nor below it, so every
        // ordered test on it fails.
        if (!x_days) return Ordering::Unordered;
        const int32_t d = v.as_date_days();
        // Day numbers compare as integers: 19000 against 19001 is Less.
        return d < *x_days ? Ordering::Less : d > *x_days ? Ordering::Greater : Ordering::Equal;
    }
    return compare_values(v, x);
}

// Unordered satisfies neither at_least nor at_most, so Between and the ...Equals tests fail for
// values that cannot be compared.
bool at_least(Ordering o) noexcept {
    return o == Ordering::Greater || o == Ordering::Equal;
}
bool at_most(Ordering o) noexcept {
    return o == Ordering::Less || o == Ordering::Equal;
}

bool is_number(const Value& v) noexcept {
    return v.is_number();
}

// The double a number reads as, with -0.0 folded into 0.0; loosely equal
// numbers always read as the same double.
uint64_t number_bucket(const Value& v) noexcept {
    const double d = double_of(v);
    // -0.0 and 0.0 have different bit patterns; mapping both to 0 puts them in the same bucket.
    return d == 0.0 ? 0 : std::bit_cast<uint64_t>(d);
}

constexpr const char* kOpNames[] = {
    "Equals",   "NotEquals", "GreaterThan", "GreaterThanEquals", "LessThan", "LessThanEquals",
    "In",       "Between",   "IsNull",      "IsNotNull",         "Contains", "StartsWith",
    "EndsWith",
};

}  // namespace

// The members of a long In list, answering "is v loosely equal to some
// member" (values_equal) without walking them all.
class LooseValueSet {
  public:
    explicit LooseValueSet(const std::vector<Value>& members) {
        for (const Value& m : members) {
            // A list of millions takes seconds to hash.
            poll_cancellation();
            if (is_number(m)) {
                // NaN equals nothing.
                if (m.kind() == ValueKind::Float64 && std::isnan(m.as_float64())) continue;
                // A bucket can hold several members, such as Int64 2 and Float64 2.0, because both
                // read as the double 2.0.
                numbers_[number_bucket(m)].push_back(m);
            } else {
                // Other kinds are loosely equal only to their own kind.
                exact_.insert(m);
            }
        }
    }

    bool contains(const Value& v) const noexcept {
        // Non-numbers are looked up by exact hash and equality of the value.
        if (!is_number(v)) return exact_.contains(v);
        if (v.kind() == ValueKind::Float64 && std::isnan(v.as_float64())) return false;
        auto bucket = numbers_.find(number_bucket(v));
        if (bucket == numbers_.end()) return false;
        // Sharing a bucket is not enough, because distinct values can read as the same double;
        // values_equal decides for each member.
        return std::any_of(bucket->second.begin(), bucket->second.end(),
                           [&](const Value& m) { return values_equal(v, m); });
    }

  private:
    HashSet<Value, ValueHash, ValueEq> exact_;
    HashMap<uint64_t, std::vector<Value>> numbers_;
};

FilterCondition FilterCondition::compare(ConditionOp op, Value operand) {
    FilterCondition c(op);
    // The operand's date is parsed once here, so order() need not parse it again for every node.
    c.operand_days_ = date_of_text(operand);
    c.operand_ = std::move(operand);
    return c;
}

FilterCondition FilterCondition::in(std::vector<Value> values) {
    FilterCondition c(ConditionOp::In);
    // Short lists are only walked. The set is held by shared_ptr, so copies of a condition share
    // one set. values_ is kept in both cases for debug_text and the walk.
    if (values.size() >= kHashedInMinimum) c.value_set_ = std::make_shared<LooseValueSet>(values);
    c.values_ = std::move(values);
    return c;
}

FilterCondition FilterCondition::between(Value low, Value high) {
    FilterCondition c(ConditionOp::Between);
    c.operand_days_ = date_of_text(low);
    c.upper_days_ = date_of_text(high);
    c.operand_ = std::move(low);
    c.upper_ = std::move(high);
    return c;
}

bool FilterCondition::matches(const Value& v) const noexcept {
    switch (op_) {
        case ConditionOp::Equals:
            return values_equal(v, operand_);
        case ConditionOp::NotEquals:
            return !values_equal(v, operand_);
        case ConditionOp::GreaterThan:
            return order(v, operand_, operand_days_) == Ordering::Greater;
        case ConditionOp::GreaterThanEquals:
            return at_least(order(v, operand_, operand_days_));
        case ConditionOp::LessThan:
            return order(v, operand_, operand_days_) == Ordering::Less;
        case ConditionOp::LessThanEquals:
            return at_most(order(v, operand_, operand_days_));
        case ConditionOp::In:
            if (value_set_) return value_set_->contains(v);
            return std::any_of(values_.begin(), values_.end(),
                               [&](const Value& m) { return values_equal(v, m); });
        case ConditionOp::Between:
            return at_least(order(v, operand_, operand_days_)) &&
                   at_most(order(v, upper_, upper_days_));
        case ConditionOp::IsNull:
            // Null and absent values both count as null; IsNotNull is the exact negation.
            return v.is_null() || v.is_absent();
        case ConditionOp::IsNotNull:
            return !v.is_null() && !v.is_absent();
        case ConditionOp::Contains:
        case ConditionOp::StartsWith:
        case ConditionOp::EndsWith: {
            // The text tests fail whenever either side is not a String; a number never contains
            // anything.
            if (v.kind() != ValueKind::String || operand_.kind() != ValueKind::String) {
                return false;
            }
            const std::string_view text = v.as_string();
            const std::string_view part = operand_.as_string();
            // An empty operand is found in, starts and ends every string, so all three tests match
            // any String value.
            if (op_ == ConditionOp::Contains) return text.find(part) != std::string_view::npos;
            if (op_ == ConditionOp::StartsWith) return text.starts_with(part);
            return text.ends_with(part);
        }
    }
    // This line is reached only when op_ holds a value outside the listed operators.
    return false;
}

std::string FilterCondition::debug_text() const {
    // kOpNames is indexed by the operator's enum value, so its entries must follow ConditionOp's
    // declaration order.
    std::string text = kOpNames[static_cast<size_t>(op_)];
    switch (op_) {
        case ConditionOp::IsNull:
        case ConditionOp::IsNotNull:
            return text;
        case ConditionOp::In:
            text += "([";
            for (size_t i = 0; i < values_.size(); ++i) {
                if (i > 0) text += ", ";
                text += tw::debug_text(values_[i]);
            }
            text += "])";
            return text;
        case ConditionOp::Between:
            text += '(' + tw::debug_text(operand_) + ", " + tw::debug_text(upper_) + ')';
            return text;
        default:
            text += '(' + tw::debug_text(operand_) + ')';
            return text;
    }
}

bool conditions_hold(const std::vector<FilterCondition>& conditions, const Value* value) noexcept {
    // A missing or absent value passes only if every condition is IsNull. An empty list passes any
    // value, because all_of over nothing is true.
    if (!value || value->is_absent()) {
        return std::all_of(conditions.begin(), conditions.end(),
                           [](const FilterCondition& c) { return c.op() == ConditionOp::IsNull; });
    }
    return std::all_of(conditions.begin(), conditions.end(),
                       [&](const FilterCondition& c) { return c.matches(*value); });
}

void add_condition(ConditionMap& conditions, std::string key, FilterCondition condition) {
    // The linear search keeps keys in insertion order. A repeated key appends to its existing
    // list, and every condition in that list must then hold.
    for (auto& [name, list] : conditions) {
        if (name == key) {
            list.push_back(std::move(condition));
            return;
        }
    }
    conditions.emplace_back(std::move(key), std::vector<FilterCondition>{std::move(condition)});
}

}  // namespace tw
