// Interning of the texts a store uses over and over (node types, connection
// types, property names), so that nodes and columns carry small integers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/store/ids.h"

namespace tw {

class NameTable {
  public:
    NameId intern(std::string_view text);
    std::optional<NameId> find(std::string_view text) const;
    const std::string& text(NameId id) const { return texts_[id]; }
    size_t size() const noexcept { return texts_.size(); }

  private:
    std::vector<std::string> texts_;
    TextMap<NameId> ids_;
};

inline NameId NameTable::intern(std::string_view text) {
    auto found = ids_.find(text);
    if (found != ids_.end()) return found->second;
    const auto id = static_cast<NameId>(texts_.size());
    texts_.emplace_back(text);
    ids_.emplace(std::string(text), id);
    return id;
}

inline std::optional<NameId> NameTable::find(std::string_view text) const {
    auto found = ids_.find(text);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
}

}  // namespace tw
