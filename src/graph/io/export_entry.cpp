#include "graph/io/export_entry.h"

#include <cerrno>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/io/atomic_file.h"
#include "graph/io/export_csv.h"
#include "graph/io/export_d3_json.h"
#include "graph/io/export_gexf.h"
#include "graph/io/export_graphml.h"
#include "graph/io/export_text.h"
#include "graph/query/retrieval.h"

namespace tw {

namespace {

constexpr size_t kJsonReserve = size_t(32) << 10;
constexpr size_t kXmlReserve = size_t(64) << 10;

size_t reserve_for(ExportFormat format) {
    return format == ExportFormat::D3Json ? kJsonReserve : kXmlReserve;
}

void write_document(ExportFormat format, const DirGraph& graph, const ExportedNodes& nodes,
                    ExportSink& sink) {
    switch (format) {
        case ExportFormat::GraphML:
            export_graphml(graph, nodes, sink);
            break;
        case ExportFormat::Gexf:
            export_gexf(graph, nodes, sink);
            break;
        case ExportFormat::D3Json:
            export_d3_json(graph, nodes, sink);
            break;
        case ExportFormat::Csv:
            throw InternalFailure("a CSV export has two documents");
    }
}

// Puts what `write` gives into the file's temporary, ready to commit.
template <class Write>
void fill(AtomicFileWriter& file, size_t reserve, Write&& write) {
    ExportSink sink(file, reserve);
    write(sink);
    sink.finish();
    file.close();
}

// Replaces `path` with what `write` puts into the sink, or leaves it as it was.
template <class Write>
void write_file(const std::string& path, size_t reserve, Write&& write) {
    AtomicFileWriter file(path);
    fill(file, reserve, write);
    file.commit();
}

// Both tables are complete on disk before either replaces its file, so a
// failure on one leaves the old pair (or none) rather than a new table
// beside an old one. Two names for one file (a symbolic link from one to the
// other or both to a third, or hard links) are refused before anything is
// written: the edge table would replace the node table, or the link would be
// split without a word.
void write_csv_pair(const DirGraph& graph, const ExportedNodes& nodes, const std::string& path) {
    const CsvFileNames names = csv_file_names(path);
    if (same_replaced_file(names.nodes, names.edges)) {
        const std::string why =
            "Refusing to write the edge table over the node table: it is the same file as '" +
            names.nodes + "'";
        throw FileError(EINVAL, names.edges, why);
    }
    AtomicFileWriter node_file(names.nodes);
    AtomicFileWriter edge_file(names.edges);
    fill(node_file, kXmlReserve, [&](ExportSink& sink) { export_csv_nodes(graph, nodes, sink); });
    fill(edge_file, kXmlReserve, [&](ExportSink& sink) { export_csv_edges(graph, nodes, sink); });
    node_file.commit();
    edge_file.commit();
}

ExportedEdge exported_edge(const DirGraph& graph, NodeIndex source, EdgeIndex e, NodeIndex target) {
    return {source, target, graph.edge_table_index(e), graph.edge_row(e)};
}

}  // namespace

ExportFormat parse_export_format(std::string_view text, bool to_file) {
    if (text == "graphml") return ExportFormat::GraphML;
    if (text == "gexf") return ExportFormat::Gexf;
    if (text == "d3" || text == "json") return ExportFormat::D3Json;
    if (text == "csv" && to_file) return ExportFormat::Csv;
    throw value_error("Unknown export format: '" + std::string(text) +
                      (to_file ? "'. Supported: graphml, gexf, d3, json, csv"
                               : "'. Supported: graphml, gexf, d3, json"));
}

ExportFormat format_from_path(std::string_view path) {
    if (path.ends_with(".graphml")) return ExportFormat::GraphML;
    if (path.ends_with(".gexf")) return ExportFormat::Gexf;
    if (path.ends_with(".json")) return ExportFormat::D3Json;
    if (path.ends_with(".csv")) return ExportFormat::Csv;
    return ExportFormat::GraphML;
}

const CurrentSelection* export_source(const CurrentSelection& selection,
                                      std::optional<bool> selection_only) {
    const SelectionLevel* level = current_level(selection);
    if (!level || selection_only == false) return nullptr;
    if (selection_only == true || level->node_count() > 0) return &selection;
    return nullptr;
}

ExportedNodes exported_nodes(const DirGraph& graph, const CurrentSelection* source) {
    ExportedNodes nodes;
    nodes.place.assign(graph.node_slot_count(), kNoIndex);
    const auto take = [&](NodeIndex n) {
        nodes.place[n] = static_cast<uint32_t>(nodes.order.size());
        nodes.order.push_back(n);
    };
    if (!source) {
        nodes.order.reserve(graph.node_count());
        for_each_index_counted(graph.node_slot_count(), [&](uint64_t slot) {
            const auto n = static_cast<NodeIndex>(slot);
            if (graph.is_live(n)) take(n);
            return true;
        });
        return nodes;
    }
    // A node reached from several parents is listed once per parent; writing
    // it again would repeat its id in the document.
    for_each_live_entry(graph, *current_level(*source), [&](NodeIndex n) {
        if (nodes.place[n] == kNoIndex) take(n);
        return true;
    });
    return nodes;
}

std::vector<ExportedEdge> exported_edges(const DirGraph& graph, const ExportedNodes& nodes) {
    // Walking the lists is a chain of dependent loads across the edge slots.
    // When every list of an exported node runs in descending slot order (no
    // slot was reused out of turn), one pass down the slots, sorted into
    // per-source runs, gives the same order from sequential reads.
    const auto slots = static_cast<EdgeIndex>(graph.edge_slot_count());
    std::vector<uint32_t> start(nodes.order.size() + 1, 0);
    // Each pass over millions of slots takes a good part of a second: the
    // slots count as work.
    bool descending = true;
    for_each_index_counted(slots, [&](uint64_t slot) {
        const auto e = static_cast<EdgeIndex>(slot);
        if (!graph.is_live_edge(e) || !nodes.contains(graph.edge_source(e))) return true;
        const EdgeIndex next = graph.next_out(e);
        if (next != kNoIndex && next > e) descending = false;
        if (nodes.contains(graph.edge_target(e))) ++start[nodes.place[graph.edge_source(e)] + 1];
        return true;
    });
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<ExportedEdge> edges(start.back());
    if (!descending) {
        size_t at = 0;
        for (const NodeIndex source : nodes.order) {
            uint64_t walked = 0;
            for (EdgeIndex e = graph.first_out(source); e != kNoIndex; e = graph.next_out(e)) {
                const NodeIndex target = graph.edge_target(e);
                if (nodes.contains(target)) edges[at++] = exported_edge(graph, source, e, target);
                ++walked;
            }
            poll_cancellation(1 + walked);
        }
        return edges;
    }
    for (EdgeIndex e = slots; e-- > 0;) {
        poll_cancellation_at(e);
        if (!graph.is_live_edge(e)) continue;
        const NodeIndex source = graph.edge_source(e);
        const NodeIndex target = graph.edge_target(e);
        if (nodes.contains(source) && nodes.contains(target)) {
            edges[start[nodes.place[source]]++] = exported_edge(graph, source, e, target);
        }
    }
    return edges;
}

CsvFileNames csv_file_names(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(name_start);
    const size_t csv = name.rfind(".csv");
    if (csv != std::string_view::npos) {
        const std::string_view before = path.substr(0, name_start + csv);
        const std::string_view after = path.substr(name_start + csv + 4);
        return {std::string(before) + "_nodes.csv" + std::string(after),
                std::string(before) + "_edges.csv" + std::string(after)};
    }
    // A dot that starts the file name (".data") begins no extension.
    const size_t dot = name.rfind('.');
    const size_t stem_end =
        dot == std::string_view::npos || dot == 0 ? path.size() : name_start + dot;
    const std::string stem(path.substr(0, stem_end));
    return {stem + "_nodes.csv", stem + "_edges.csv"};
}

void export_to_file(const DirGraph& graph, const CurrentSelection& selection,
                    const std::string& path, std::optional<std::string_view> format,
                    std::optional<bool> selection_only) {
    const ExportFormat chosen =
        format ? parse_export_format(*format, true) : format_from_path(path);
    const ExportedNodes nodes = exported_nodes(graph, export_source(selection, selection_only));
    if (chosen == ExportFormat::Csv) {
        write_csv_pair(graph, nodes, path);
        return;
    }
    write_file(path, reserve_for(chosen),
               [&](ExportSink& sink) { write_document(chosen, graph, nodes, sink); });
}

std::string export_to_string(const DirGraph& graph, const CurrentSelection& selection,
                             std::string_view format, std::optional<bool> selection_only) {
    const ExportFormat chosen = parse_export_format(format, false);
    const ExportedNodes nodes = exported_nodes(graph, export_source(selection, selection_only));
    ExportSink sink(reserve_for(chosen));
    write_document(chosen, graph, nodes, sink);
    return sink.take();
}

}  // namespace tw
