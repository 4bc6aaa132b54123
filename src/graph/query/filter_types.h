// Condition and sort orders of the query chain.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.h"

namespace tw {

enum class ConditionOp : uint8_t {
    Equals,
    NotEquals,
    GreaterThan,
    GreaterThanEquals,
    LessThan,
    LessThanEquals,
    In,
    Between,
    IsNull,
    IsNotNull,
    Contains,
    StartsWith,
    EndsWith,
};

class LooseValueSet;

// One test on one property value. Built only through the factories, which
// also prepare what makes repeated tests cheap (the date a text operand reads
// as, a hashed member set for long In lists).
class FilterCondition {
  public:
    // Equals, NotEquals, the four comparisons, Contains, StartsWith, EndsWith.
    static FilterCondition compare(ConditionOp op, Value operand);
    static FilterCondition in(std::vector<Value> values);
    static FilterCondition between(Value low, Value high);
    static FilterCondition is_null() { return FilterCondition(ConditionOp::IsNull); }
    static FilterCondition is_not_null() { return FilterCondition(ConditionOp::IsNotNull); }

    ConditionOp op() const noexcept { return op_; }
    // The compared value; Between's lower bound.
    const Value& operand() const noexcept { return operand_; }
    // Between's upper bound.
    const Value& upper() const noexcept { return upper_; }
    // In's members.
    const std::vector<Value>& values() const noexcept { return values_; }

    // Whether a present value passes; an absent one passes only IsNull
    // (see conditions_hold).
    bool matches(const Value& v) const noexcept;
    // "Equals(Int64(5))", "In([Int64(1), Int64(2)])", "IsNull", ...
    std::string debug_text() const;

  private:
    explicit FilterCondition(ConditionOp op) : op_(op) {}

    ConditionOp op_;
    std::optional<int32_t> operand_days_;
    std::optional<int32_t> upper_days_;
    Value operand_;
    Value upper_;
    std::vector<Value> values_;
    std::shared_ptr<const LooseValueSet> value_set_;
};

// Whether every condition holds for a value; `value` null (or Absent) means
// the node or connection lacks it.
bool conditions_hold(const std::vector<FilterCondition>& conditions, const Value* value) noexcept;

// Condition key to the conditions on it, all of which must hold, in the order
// given. A key appears once.
using ConditionMap = std::vector<std::pair<std::string, std::vector<FilterCondition>>>;

// Adds a condition on `key`, joining the key's existing conditions.
void add_condition(ConditionMap& conditions, std::string key, FilterCondition condition);

struct SortField {
    std::string field;
    bool ascending = true;
};
using SortSpec = std::vector<SortField>;

}  // namespace tw
