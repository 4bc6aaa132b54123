// Integer division that rounds toward minus infinity, so that a count before
// an epoch falls in the unit that holds it (-1 second is the day before).
#pragma once

#include <type_traits>

namespace tw {

template <class Integer>
constexpr Integer floor_div(Integer a, std::type_identity_t<Integer> b) noexcept {
    const Integer q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace tw
