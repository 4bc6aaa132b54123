/*
 * Writes a GEXF document to the sink: the fixed header, then one node element per entry of the
 * export order, then one edge element per connection that exported_edges lists, then the closing
 * tags. Node ids are the node indices themselves, so an edge's source and target refer to them
 * directly, and edge ids count from 0 in writing order. Each record ends with record_done, which
 * polls for cancellation and lets a file export flush its full chunks.
 */
#include "graph/io/export_gexf.h"

namespace tw {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gexf xmlns=\"http://www.gexf.net/1.2draft\"\n"
    "      xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "      xsi:schemaLocation=\"http://www.gexf.net/1.2draft "
    "http://www.gexf.net/1.2draft/gexf.xsd\"\n"
    "      version=\"1.2\">\n"
    "  <meta>\n"
    "    <creator>tamblewick</creator>\n"
    "    <description>Exported from KnowledgeGraph</description>\n"
    "  </meta>\n"
    "  <graph mode=\"static\" defaultedgetype=\"directed\">\n"
    "    <attributes class=\"node\">\n"
    "      <attribute id=\"0\" title=\"type\" type=\"string\"/>\n"
    "      <attribute id=\"1\" title=\"title\" type=\"string\"/>\n"
    "    </attributes>\n"
    "    <attributes class=\"edge\">\n"
    "      <attribute id=\"0\" title=\"connection_type\" type=\"string\"/>\n"
    "    </attributes>\n";

}  // namespace

void export_gexf(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    // Attribute-escaped type names, built once per name id; node types and connection type names
    // share this one cache.
    EscapedNames types(graph, xml_escape_attribute);
    std::string title;

    sink.append(kHeader);
    sink.append("    <nodes>\n");
    for (const NodeIndex n : nodes.order) {
        title.clear();
        // The title is escaped once into this reused buffer because it is written twice, as the
        // label and as attribute 1.
        escaped_value_text(graph.node_title(n), xml_escape_attribute, title);
        sink.append("      <node id=\"");
        sink.append_decimal(n);
        sink.append("\" label=\"");
        sink.append(title);
        sink.append("\">\n        <attvalues>\n          <attvalue for=\"0\" value=\"");
        sink.append(types.get(graph.node_type(n)));
        sink.append("\"/>\n          <attvalue for=\"1\" value=\"");
        sink.append(title);
        sink.append("\"/>\n        </attvalues>\n      </node>\n");
        sink.record_done();
    }
    sink.append("    </nodes>\n    <edges>\n");
    uint32_t edge_counter = 0;
    for (const ExportedEdge& edge : exported_edges(graph, nodes)) {
        sink.append("      <edge id=\"");
        // The first edge gets id 0, the next 1, and so on, in the order exported_edges returns.
        sink.append_decimal(edge_counter++);
        sink.append("\" source=\"");
        sink.append_decimal(edge.source);
        sink.append("\" target=\"");
        sink.append_decimal(edge.target);
        sink.append("\">\n        <attvalues>\n          <attvalue for=\"0\" value=\"");
        sink.append(types.get(graph.edge_table(edge.table).type_name));
        sink.append("\"/>\n        </attvalues>\n      </edge>\n");
        sink.record_done();
    }
    sink.append("    </edges>\n  </graph>\n</gexf>\n");
}

}  // namespace tw
