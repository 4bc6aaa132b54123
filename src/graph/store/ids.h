// Index types of the store.
#pragma once

#include <cstdint>

namespace tw {

using NodeIndex = uint32_t;
using EdgeIndex = uint32_t;
// Interned text (node type, connection type or property name) of one store.
using NameId = uint32_t;

// Marks the absence of a link or an index; never a slot index.
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

}  // namespace tw
