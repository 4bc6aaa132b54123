// Reading a save record back into a store, and reading save files: a file
// that starts with the gzip magic 1F 8B is decompressed, member after member
// as one stream, any other file is taken to be the record itself. The record
// must end where the data does. Every refusal is an IO error carrying the
// decoder's message; the partly read store is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graph/io/save_bytes.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Fills the saved elements of the empty store `graph`; the derived indexes
// stay empty. Reads exactly as far as the record reaches.
void deserialize(RecordReader& in, DirGraph& graph);

// The store in the file at `path` (an IO error with the operating system's
// text when it cannot be opened or read).
std::shared_ptr<DirGraph> read_save_file(const std::string& path);
// The store in the bytes of a save file.
std::shared_ptr<DirGraph> read_save_bytes(std::string_view bytes);

}  // namespace tw
