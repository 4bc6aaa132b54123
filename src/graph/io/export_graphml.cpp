/*
 * Writes a GraphML document to the sink: the fixed header with its key declarations, one node
 * element per entry of the export order, one edge element per connection that exported_edges
 * lists, and the closing tags. Node ids are "n" plus the node index and edge ids "e" plus a
 * counter from 0, so edge endpoints match node ids. A node's or connection's properties go into
 * one data element as a JSON object, left out when there are none. record_done after each record
 * polls for cancellation and lets a file export flush full chunks.
 */
#include "graph/io/export_graphml.h"

namespace tw {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"\n"
    "         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "         xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns\n"
    "         http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
    "  <key id=\"node_type\" for=\"node\" attr.name=\"type\" attr.type=\"string\"/>\n"
    "  <key id=\"node_title\" for=\"node\" attr.name=\"title\" attr.type=\"string\"/>\n"
    "  <key id=\"node_id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
    "  <key id=\"node_properties\" for=\"node\" attr.name=\"properties\" "
    "attr.type=\"string\"/>\n"
    "  <key id=\"edge_type\" for=\"edge\" attr.name=\"connection_type\" attr.type=\"string\"/>\n"
    "  <key id=\"edge_properties\" for=\"edge\" attr.name=\"properties\" "
    "attr.type=\"string\"/>\n"
    "  <graph id=\"G\" edgedefault=\"directed\">\n";

// The `<data key="{key}">` line of the properties as one JSON object text,
// written only when there is at least one property.
template <class ForEachProperty>
void write_properties(std::string_view key, ForEachProperty&& for_each, JsonMembers& members,
                      std::string& json, ExportSink& sink) {
    // Resets the shared buffer to the opening brace, so a size of 1 means no member has been added
    // yet and a comma goes only between members.
    json.assign(1, '{');
    for_each([&](NameId name, const Value& v) {
        if (json.size() > 1) json.push_back(',');
        members.append(name, v, json);
    });
    // With no properties, no data element is written at all rather than an empty object.
    if (json.size() == 1) return;
    json.push_back('}');
    sink.append("      <data key=\"");
    sink.append(key);
    sink.append("\">");
    // Escaped for element content with U+FFFE and U+FFFF kept as JSON escapes; for properties a=1
    // and b="x" the element holds {&quot;a&quot;:1,&quot;b&quot;:&quot;x&quot;}.
    xml_escape_json_text(json, sink.out());
    sink.append("</data>\n");
}

}  // namespace

void export_graphml(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    EscapedNames types(graph, xml_escape_text);
    JsonMembers members(graph);
    std::string json;
    // Title and id are escaped straight into the sink's buffer; the reference stays valid because
    // draining clears that string rather than replacing it.
    std::string& out = sink.out();

    sink.append(kHeader);
    for (const NodeIndex n : nodes.order) {
        sink.append("    <node id=\"n");
        sink.append_decimal(n);
        sink.append("\">\n      <data key=\"node_type\">");
        sink.append(types.get(graph.node_type(n)));
        sink.append("</data>\n      <data key=\"node_title\">");
        escaped_value_text(graph.node_title(n), xml_escape_text, out);
        sink.append("</data>\n      <data key=\"node_id\">");
        escaped_value_text(graph.node_id(n), xml_escape_text, out);
        sink.append("</data>\n");
        write_properties(
            "node_properties", [&](auto&& fn) { graph.for_each_node_property(n, fn); }, members,
            json, sink);
        sink.append("    </node>\n");
        sink.record_done();
    }
    uint32_t edge_counter = 0;
    for (const ExportedEdge& edge : exported_edges(graph, nodes)) {
        const EdgeTable& table = graph.edge_table(edge.table);
        sink.append("    <edge id=\"e");
        sink.append_decimal(edge_counter++);
        sink.append("\" source=\"n");
        sink.append_decimal(edge.source);
        sink.append("\" target=\"n");
        sink.append_decimal(edge.target);
        sink.append("\">\n      <data key=\"edge_type\">");
        sink.append(types.get(table.type_name));
        sink.append("</data>\n");
        write_properties(
            "edge_properties", [&](auto&& fn) { table.props.for_each_in_row(edge.row, fn); },
            members, json, sink);
        sink.append("    </edge>\n");
        sink.record_done();
    }
    sink.append("  </graph>\n</graphml>\n");
}

}  // namespace tw
