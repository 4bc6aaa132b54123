// The aggregate functions of the expression language, one row each: the
// names it answers to, whether it needs every number or only the running
// summary, and how it makes its result.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datatypes/number_summary.h"
#include "datatypes/value.h"

namespace tw {

enum class CalcAggregate : uint8_t { Sum, Mean, Std, Min, Max, Count };

struct AggregateFunction {
    CalcAggregate kind;
    // Lower-case names; the first `listed` are named in the list of
    // supported functions, the rest are accepted as well.
    std::span<const std::string_view> names;
    size_t listed;
    bool needs_numbers;  // keeps every number, not only the summary
    // The result over the numbers kept (`numbers` is empty unless
    // needs_numbers); called with summary.count == 0 as well.
    Value (*result)(const NumberSummary& summary, std::span<const double> numbers);
};

std::span<const AggregateFunction> aggregate_functions() noexcept;

// The function called `lower_name` (already lower-cased), or nullptr.
const AggregateFunction* find_aggregate(std::string_view lower_name) noexcept;

// "sum, mean, avg, std, min, max, count"
std::string supported_aggregate_names();

}  // namespace tw
