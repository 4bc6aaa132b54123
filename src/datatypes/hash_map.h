// The engine's hash containers, behind one alias so the implementation can
// change in one place.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <string>
#include <string_view>

namespace tw {

template <class K, class V, class Hash = boost::hash<K>, class Eq = std::equal_to<K>>
using HashMap = boost::unordered_flat_map<K, V, Hash, Eq>;

template <class K, class Hash = boost::hash<K>, class Eq = std::equal_to<K>>
using HashSet = boost::unordered_flat_set<K, Hash, Eq>;

// Text keys looked up by std::string_view without building a std::string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        return boost::hash<std::string_view>()(s);
    }
};
struct TextEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <class V>
using TextMap = HashMap<std::string, V, TextHash, TextEq>;

}  // namespace tw
