/*
 * Saving hands write_save_file the store's current property and composite index keys together with
 * this library's version record. Both loaders decode a store and pass it through rebuild_loaded.
 * That function refuses a file from a newer format, then rebuilds the derived structures from what
 * was read.
 */
#include "graph/io/persistence.h"

#include "datatypes/errors.h"
#include "graph/io/save_file_reader.h"

namespace tw {
namespace {

// A new store's version record is this library's: the version it stamps on
// saving and the newest format it reads.
const SaveMetadata kCurrentVersion{};

// Nothing is rebuilt before the version check passes.
std::shared_ptr<DirGraph> rebuild_loaded(std::shared_ptr<DirGraph> graph) {
    const SaveMetadata& metadata = graph->save_metadata();
    // Only a newer format is refused; a file with an equal or older format_version goes on to the
    // rebuild.
    if (metadata.format_version > kCurrentVersion.format_version) {
        throw io_error("File was saved with format version " +
                       std::to_string(metadata.format_version) + " (library " +
                       metadata.library_version +
                       "), but this library only supports up to version " +
                       std::to_string(kCurrentVersion.format_version) +
                       ". Upgrade tamblewick to load this file.");
    }
    graph->rebuild_type_indices();
    graph->rebuild_connection_types();
    // The index keys used here are those that deserialize stored with set_saved_indexes.
    graph->rebuild_indexes_from_keys();
    return graph;
}

}  // namespace

SaveStamps stamps_for_saving(const DirGraph& graph) {
    return {graph.property_index_keys(), graph.composite_index_keys(), kCurrentVersion};
}

void save_graph(const DirGraph& graph, const std::string& path) {
    write_save_file(graph, stamps_for_saving(graph), path);
}

GraphRecord load_graph(const std::string& path) {
    GraphRecord record;
    record.inner = rebuild_loaded(read_save_file(path));
    return record;
}

std::shared_ptr<DirGraph> load_store_from_bytes(std::string_view bytes) {
    return rebuild_loaded(read_save_bytes(bytes));
}

}  // namespace tw
