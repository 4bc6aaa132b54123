// When two node ids are the same id. Ids compare strictly by kind and
// payload, with one exception: ids read from integer columns are UniqueIds
// while ids given from Python are Int64s, so Int64 n and UniqueId n
// (0 <= n < 2^32) are one id. Inline: connection loads probe once per row.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "datatypes/value.h"
#include "datatypes/value_kinds.h"

namespace tw {

inline bool ids_equal(const Value& a, const Value& b) noexcept {
    if (is_integer_kind(a.kind()) && is_integer_kind(b.kind())) {
        return integer_of(a) == integer_of(b);
    }
    return a.eq(b);
}

// The UniqueId number an id stands for: a UniqueId's own, or an Int64's in
// the unsigned 32-bit range.
inline std::optional<uint32_t> unique_id_number(const Value& id) noexcept {
    if (id.kind() == ValueKind::UniqueId) return id.as_unique_id();
    if (id.kind() == ValueKind::Int64 && id.as_int64() >= 0 &&
        id.as_int64() <= int64_t{UINT32_MAX}) {
        return static_cast<uint32_t>(id.as_int64());
    }
    return std::nullopt;
}

// The same id under the other integer kind, for maps keyed by the id as
// stored: Int64 n for UniqueId n and the reverse; nothing for other ids.
inline std::optional<Value> id_in_other_integer_kind(const Value& id) noexcept {
    if (id.kind() == ValueKind::UniqueId) return Value::int64(id.as_unique_id());
    if (auto n = unique_id_number(id)) return Value::unique_id(*n);
    return std::nullopt;
}

// A whole Float64 in the Int64 range as the Int64 id it names; nothing for a
// fraction, NaN, an infinity or a whole float beyond the range (1e19 names
// no Int64, least of all 2^63 - 1). Lookups by id take 3.0 for 3.
inline std::optional<Value> whole_float_as_integer_id(const Value& id) noexcept {
    if (id.kind() != ValueKind::Float64) return std::nullopt;
    const double x = id.as_float64();
    if (!std::isfinite(x) || x != std::trunc(x)) return std::nullopt;
    if (x >= kTwoTo63 || x < -kTwoTo63) return std::nullopt;
    return Value::int64(static_cast<int64_t>(x));
}

}  // namespace tw
