// How `calculate` evaluates each kind of aggregate its names in
// aggregate_names.h stand for: whether it needs every number or only the
// running summary, and how it makes its result.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datatypes/number_summary.h"
#include "datatypes/value.h"
#include "graph/expr/aggregate_names.h"

namespace tw {

struct AggregateFunction {
    AggregateKind kind;
    bool needs_numbers;  // keeps every number, not only the summary
    // The result over the numbers kept (`numbers` is empty unless
    // needs_numbers); called with summary.count == 0 as well.
    Value (*result)(const NumberSummary& summary, std::span<const double> numbers);
};

// The function called `lower_name` (already lower-cased), or nullptr.
const AggregateFunction* find_aggregate(std::string_view lower_name) noexcept;

// "sum, mean, avg, std, min, max, count"
std::string supported_aggregate_names();

}  // namespace tw
