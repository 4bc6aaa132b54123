/*
 * Binds each aggregate kind that `calculate` evaluates to the function that turns a NumberSummary
 * into its result, and answers the two lookups on top of the shared name table. find_aggregate
 * resolves a name through that table, then takes the kFunctions row of the same kind. Only the
 * standard deviation asks for every number; the others read the summary alone.
 */
#include "graph/expr/aggregate_functions.h"

#include <cmath>
#include <vector>

#include "datatypes/text_join.h"

namespace tw {
namespace {

Value sum_of(const NumberSummary& s, std::span<const double>) {
    return Value::float64(s.sum);
}

Value mean_of(const NumberSummary& s, std::span<const double>) {
    return s.count ? Value::float64(s.mean()) : Value::null();
}

// Population standard deviation: squared deviations over n, not n - 1.
Value std_of(const NumberSummary& s, std::span<const double> numbers) {
    // An empty input gives null rather than dividing zero by zero; for the numbers 1 and 3 the
    // mean is 2, the squares sum to 2, 2 / 2 is 1 and the result is 1.
    if (!s.count) return Value::null();
    const double mean = s.mean();
    double squares = 0.0;
    for (double x : numbers) squares += (x - mean) * (x - mean);
    return Value::float64(std::sqrt(squares / static_cast<double>(s.count)));
}

Value min_of(const NumberSummary& s, std::span<const double>) {
    return s.count ? Value::float64(s.min()) : Value::null();
}

Value max_of(const NumberSummary& s, std::span<const double>) {
    return s.count ? Value::float64(s.max()) : Value::null();
}

// Unlike mean, min and max, the count has no null case: zero numbers give 0.0.
Value count_of(const NumberSummary& s, std::span<const double>) {
    return Value::float64(static_cast<double>(s.count));
}

// Collect has no row here; its name row is CalculateName::None, so the Calculate lookup below
// never yields that kind.
const AggregateFunction kFunctions[] = {
    {AggregateKind::Sum, false, sum_of},
    {AggregateKind::Mean, false, mean_of},
    {AggregateKind::StandardDeviation, true, std_of},
    {AggregateKind::Min, false, min_of},
    {AggregateKind::Max, false, max_of},
    {AggregateKind::Count, false, count_of},
};

}  // namespace

const AggregateFunction* find_aggregate(std::string_view lower_name) noexcept {
    const AggregateName* row = find_aggregate_name(lower_name, AggregateLanguage::Calculate);
    if (!row) return nullptr;
    for (const AggregateFunction& function : kFunctions) {
        // Several names can share one kind ("mean" and "avg"), and each of them reaches the same
        // entry.
        if (function.kind == row->kind) return &function;
    }
    return nullptr;
}

std::string supported_aggregate_names() {
    std::vector<std::string_view> names;
    for (const AggregateName& row : aggregate_names()) {
        // Unlisted names such as "average" are still found by find_aggregate but left out of this
        // text; the order is that of the name table.
        if (row.calculate == CalculateName::Listed) names.push_back(row.name);
    }
    return join_texts(names, ", ");
}

}  // namespace tw
