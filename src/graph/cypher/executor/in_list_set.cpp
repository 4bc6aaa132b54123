#include "graph/cypher/executor/in_list_set.h"

#include <cmath>

#include "datatypes/value_compare.h"
#include "datatypes/value_kinds.h"

namespace tw::cypher {
namespace {

// Integers within 2^53 convert to doubles exactly, so between them and
// floats, equality of the doubles is values_equal.
constexpr int64_t kExactIntegerBound = int64_t{1} << 53;

bool beyond_exact_doubles(const Value& value) {
    if (value.kind() != ValueKind::Int64) return false;
    const int64_t v = value.as_int64();
    return v > kExactIntegerBound || v < -kExactIntegerBound;
}

// Numbers become their double (0.0 for -0.0); other values stay as they are
// and then compare strictly, as values_equal does between equal kinds.
Value key_of(const Value& value) {
    if (value.is_number()) return Value::float64(double_of(value) + 0.0);
    return value;
}

}  // namespace

std::optional<InListSet> InListSet::build(const std::vector<Value>& items) {
    InListSet set;
    set.items_ = items;
    set.keys_.reserve(items.size());
    for (const Value& item : items) {
        if (beyond_exact_doubles(item)) return std::nullopt;
        if (item.kind() == ValueKind::Float64 && std::isnan(item.as_float64())) continue;
        set.keys_.insert(key_of(item));
    }
    return set;
}

bool InListSet::contains(const Value& value) const {
    if (value.kind() == ValueKind::Float64 && std::isnan(value.as_float64())) return false;
    if (beyond_exact_doubles(value)) {
        // Its double may be a neighbour's: only the exact test will do.
        for (const Value& item : items_) {
            if (values_equal(value, item)) return true;
        }
        return false;
    }
    return keys_.contains(key_of(value));
}

bool is_constant_in_list(const pred::In& in) {
    for (const Expression& item : in.list) {
        const ExpressionKind kind = item.kind();
        if (kind != ExpressionKind::Literal && kind != ExpressionKind::Parameter) return false;
    }
    return true;
}

}  // namespace tw::cypher
