// save() and load(): a store to a save file and back, with the version
// stamps and the rebuild of everything the file does not hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graph/query/graph_record.h"

namespace tw {

// Makes `inner` unique (copy on write), stamps the version record and the
// index definitions into it, then writes the file. Those changes stay when
// the writing fails; the old file then stays intact.
void save_graph(std::shared_ptr<DirGraph>& inner, const std::string& path);

// A fresh record around the store in the file: type indices, connection
// types and the saved indexes rebuilt, id indices left to build on demand.
GraphRecord load_graph(const std::string& path);

// The store in an already read file, rebuilt the same way (for tests).
std::shared_ptr<DirGraph> load_store_from_bytes(std::string_view bytes);

}  // namespace tw
