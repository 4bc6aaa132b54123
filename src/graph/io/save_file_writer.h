// Writing a store as a save record, and as a save file: one gzip member
// around the record, replacing the file only once it is complete.
#pragma once

#include <string>

#include "graph/io/save_bytes.h"
#include "graph/store/dir_graph.h"

namespace tw {

// What a record says of the store besides its contents: the index
// definitions a load rebuilds and the version record it checks. Passed in
// rather than read from the store, so that writing a store never changes it.
struct SaveStamps {
    DirGraph::SavedPropertyIndexes property_indexes;
    DirGraph::SavedCompositeIndexes composite_indexes;
    SaveMetadata version;
};

// Writes the record: the graph (occupied nodes, vacant node slots below the
// highest occupied one, the edge kind and every edge slot up to the highest
// occupied one), the schema, the index definitions of `stamps`, the type
// metadata and the version record of `stamps`. Maps are written in their
// iteration order.
void serialize(const DirGraph& graph, const SaveStamps& stamps, RecordWriter& out);

// An IO error with the operating system's text when the file cannot be
// created, written or put in place; the old file then stays as it was.
void write_save_file(const DirGraph& graph, const SaveStamps& stamps, const std::string& path);

}  // namespace tw
