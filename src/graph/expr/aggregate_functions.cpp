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

Value count_of(const NumberSummary& s, std::span<const double>) {
    return Value::float64(static_cast<double>(s.count));
}

constexpr std::string_view kSum[] = {"sum"};
constexpr std::string_view kMean[] = {"mean", "avg", "average"};
constexpr std::string_view kStd[] = {"std"};
constexpr std::string_view kMin[] = {"min"};
constexpr std::string_view kMax[] = {"max"};
constexpr std::string_view kCount[] = {"count"};

const AggregateFunction kFunctions[] = {
    {CalcAggregate::Sum, kSum, 1, false, sum_of},
    {CalcAggregate::Mean, kMean, 2, false, mean_of},
    {CalcAggregate::Std, kStd, 1, true, std_of},
    {CalcAggregate::Min, kMin, 1, false, min_of},
    {CalcAggregate::Max, kMax, 1, false, max_of},
    {CalcAggregate::Count, kCount, 1, false, count_of},
};

}  // namespace

std::span<const AggregateFunction> aggregate_functions() noexcept {
    return kFunctions;
}

const AggregateFunction* find_aggregate(std::string_view lower_name) noexcept {
    for (const AggregateFunction& function : kFunctions) {
        for (std::string_view name : function.names) {
            if (name == lower_name) return &function;
        }
    }
    return nullptr;
}

std::string supported_aggregate_names() {
    std::vector<std::string_view> names;
    for (const AggregateFunction& function : kFunctions) {
        const auto listed = function.names.first(function.listed);
        names.insert(names.end(), listed.begin(), listed.end());
    }
    return join_texts(names, ", ");
}

}  // namespace tw
