// The engine's hash containers, behind one alias so the implementation can
// change in one place.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

namespace tw {

template <class K, class V, class Hash = boost::hash<K>, class Eq = std::equal_to<K>>
using HashMap = boost::unordered_flat_map<K, V, Hash, Eq>;

template <class K, class Hash = boost::hash<K>, class Eq = std::equal_to<K>>
using HashSet = boost::unordered_flat_set<K, Hash, Eq>;

}  // namespace tw
