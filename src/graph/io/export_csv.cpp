/*
 * Writes the two CSV tables into an export sink, one row per exported node and one per exported
 * edge, each ended by a newline and a record_done call on the sink.
 */
#include "graph/io/export_csv.h"

namespace tw {

void export_csv_nodes(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    EscapedNames types(graph, csv_field);
    sink.append("id,type,title\n");
    for (const NodeIndex n : nodes.order) {
        sink.append_decimal(n);
        sink.put(',');
        sink.append(types.get(graph.node_type(n)));
        sink.put(',');
        escaped_value_text(graph.node_title(n), csv_field, sink.out());
        sink.put('\n');
        sink.record_done();
    }
}

void export_csv_edges(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    EscapedNames types(graph, csv_field);
    sink.append("source,target,type\n");
    // Only edges with both ends among the exported nodes come from exported_edges, and their ends
    // are written as raw node indices, matching the id column above.
    for (const ExportedEdge& edge : exported_edges(graph, nodes)) {
        sink.append_decimal(edge.source);
        sink.put(',');
        sink.append_decimal(edge.target);
        sink.put(',');
        sink.append(types.get(graph.edge_table(edge.table).type_name));
        sink.put('\n');
        sink.record_done();
    }
}

}  // namespace tw
