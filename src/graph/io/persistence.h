// save() and load(): a store to a save file and back, with the version
// stamps and the rebuild of everything the file does not hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graph/io/save_file_writer.h"
#include "graph/query/graph_record.h"

namespace tw {

// What save_graph writes besides the store's contents: the indexes defined
// now and this library's version record.
SaveStamps stamps_for_saving(const DirGraph& graph);

// Writes the file with the stamps for saving; the store stays as it is (it
// is only read, so calls reading it meanwhile are unaffected). When the
// writing fails, the old file stays intact.
void save_graph(const DirGraph& graph, const std::string& path);

// A fresh record around the store in the file: type indices, connection
// types and the saved indexes rebuilt, id indices left to build on demand.
GraphRecord load_graph(const std::string& path);

// The store in an already read file, rebuilt the same way (for tests).
std::shared_ptr<DirGraph> load_store_from_bytes(std::string_view bytes);

}  // namespace tw
