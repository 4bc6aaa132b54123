// Writing a store as a save record, and as a save file: one gzip member
// around the record, replacing the file only once it is complete.
#pragma once

#include <string>

#include "graph/io/save_bytes.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Writes the record: the graph (occupied nodes, vacant node slots below the
// highest occupied one, the edge kind and every edge slot up to the highest
// occupied one), the schema, the index definitions, the type metadata and
// the version record. Maps are written in their iteration order.
void serialize(const DirGraph& graph, RecordWriter& out);

// An IO error with the operating system's text when the file cannot be
// created, written or put in place; the old file then stays as it was.
void write_save_file(const DirGraph& graph, const std::string& path);

}  // namespace tw
