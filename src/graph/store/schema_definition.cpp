/*
 * Batch inserts into the ordered type-name pairs: one hash index over the map's names places every
 * name at once, and merging copies each entry's type to its name's place.
 */
#include "graph/store/schema_definition.h"

#include <algorithm>

#include "datatypes/hash_map.h"

namespace tw {

std::vector<uint32_t> type_name_places(TypeNameMap& map, std::span<const std::string> names) {
    // Reserved first: the keys point into the map's names, which must not move.
    const size_t wanted = map.size() + names.size();
    if (wanted > map.capacity()) map.reserve(std::max(wanted, 2 * map.capacity()));
    HashMap<std::string_view, uint32_t> place;
    place.reserve(wanted);
    for (size_t i = 0; i < map.size(); ++i) {
        place.emplace(map[i].first, static_cast<uint32_t>(i));
    }
    std::vector<uint32_t> places;
    places.reserve(names.size());
    for (const std::string& name : names) {
        // The new index is the map's current size, so names "b", "a", "b" against a map holding
        // only "a" give places 1, 0, 1 and append one "b".
        const auto [it, added] = place.emplace(name, static_cast<uint32_t>(map.size()));
        if (added) map.emplace_back(name, std::string());
        places.push_back(it->second);
    }
    return places;
}

void merge_type_names(TypeNameMap& map, const TypeNameMap& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.first);
    const std::vector<uint32_t> places = type_name_places(map, names);
    // A repeated name keeps its last entry's type.
    for (size_t i = 0; i < entries.size(); ++i) map[places[i]].second = entries[i].second;
}

}  // namespace tw
