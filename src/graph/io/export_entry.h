// Exporting the graph, or the nodes of the current selection, as GraphML,
// GEXF, D3 JSON or a pair of CSV tables: choosing the format, choosing the
// exported nodes, and writing the text to a file or handing it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

enum class ExportFormat { GraphML, Gexf, D3Json, Csv };

// The nodes a writer emits: live nodes only, each once (at its first listing
// in the selection), in export order, with each node's place in that order.
struct ExportedNodes {
    std::vector<NodeIndex> order;
    std::vector<uint32_t> place;  // by node index; kNoIndex for a node not exported

    bool contains(NodeIndex n) const noexcept { return n < place.size() && place[n] != kNoIndex; }
};

// One connection between two exported nodes, with its type table and row,
// so that writing it reads no edge slot again.
struct ExportedEdge {
    NodeIndex source;
    NodeIndex target;
    uint32_t table;
    uint32_t row;
};
// Every connection between two exported nodes, in writing order: sources in
// export order, the connections of each in its outgoing list order (newest
// first).
std::vector<ExportedEdge> exported_edges(const DirGraph& graph, const ExportedNodes& nodes);

// "graphml", "gexf", "d3", "json" and, for files only, "csv" (exact, case
// included); ValueError naming the text otherwise.
ExportFormat parse_export_format(std::string_view text, bool to_file);
// The format a path's ending names; GraphML for any other ending.
ExportFormat format_from_path(std::string_view path);

// The selection to export from, or nullptr for the whole graph: `selection_only`
// true takes the selection even when it is empty, false never; absent takes
// it when its current level lists any node.
const CurrentSelection* export_source(const CurrentSelection& selection,
                                      std::optional<bool> selection_only);
// Every live node in ascending index for no selection; else the live entries
// of the selection's current level, group after group.
ExportedNodes exported_nodes(const DirGraph& graph, const CurrentSelection* source);

// The two files of a CSV export: the last ".csv" of the file name (never of a
// directory) becomes "_nodes.csv" and "_edges.csv"; a file name without one
// loses its extension and gets both suffixes (data.txt: data_nodes.csv).
struct CsvFileNames {
    std::string nodes;
    std::string edges;
};
CsvFileNames csv_file_names(std::string_view path);

// `format` absent: from the path. Each file is replaced whole or not at all;
// a FileError with the operating system's text when it cannot be written. A
// CSV export replaces its two files only once both are written, and writes
// neither when the two names lead to one file (a FileError naming both).
void export_to_file(const DirGraph& graph, const CurrentSelection& selection,
                    const std::string& path, std::optional<std::string_view> format,
                    std::optional<bool> selection_only);
std::string export_to_string(const DirGraph& graph, const CurrentSelection& selection,
                             std::string_view format, std::optional<bool> selection_only);

}  // namespace tw
