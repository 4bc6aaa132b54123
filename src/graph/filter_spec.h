// Condition and sort specifications of the query chain.
#pragma once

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

// One test on one property value. `operand` is the compared value (the lower
// bound of Between); `upper` is Between's upper bound; `values` is In's list.
struct FilterCondition {
    ConditionOp op = ConditionOp::Equals;
    Value operand;
    Value upper;
    std::vector<Value> values;
};

// Property name to the conditions on it (all must hold), in the order given.
using ConditionMap = std::vector<std::pair<std::string, std::vector<FilterCondition>>>;

struct SortField {
    std::string property;
    bool ascending = true;
};
using SortSpec = std::vector<SortField>;

}  // namespace tw
