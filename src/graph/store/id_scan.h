// Strict id equality for scans over a whole type's ids.
#pragma once

#include "datatypes/value.h"

namespace tw {

// The same as a.eq(b), with the integer payloads compared inline: a scan
// meets them on every row.
inline bool same_id_value(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::Int64:
            return a.as_int64() == b.as_int64();
        case ValueKind::UniqueId:
            return a.as_unique_id() == b.as_unique_id();
        default:
            return a.eq(b);
    }
}

}  // namespace tw
