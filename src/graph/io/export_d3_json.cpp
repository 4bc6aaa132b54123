/*
 * Writes the D3 node-link document into an export sink: a "nodes" array with each node's id, type
 * and title followed by its own properties, then a "links" array whose source and target are the
 * nodes' places in the exported order, followed by the edge row's properties. ObjectWriter keeps
 * the separator state between the objects of one array and closes each object. FixedMembers holds
 * the looked-up ids of each array's three fixed keys, so that properties carrying those names are
 * skipped.
 */
#include "graph/io/export_d3_json.h"

#include <array>
#include <optional>

namespace tw {

namespace {

// Properties named like a fixed member of the object are left out: JSON
// readers keep only one of two equal keys, so they would shadow it.
class FixedMembers {
  public:
    FixedMembers(const DirGraph& graph, std::array<std::string_view, 3> names) {
        // A name the graph has no id for leaves an empty optional, which compares unequal to every
        // NameId and so skips nothing.
        for (size_t i = 0; i < names.size(); ++i) ids_[i] = graph.find_name(names[i]);
    }
    bool contains(NameId name) const {
        for (const auto& id : ids_) {
            if (id == name) return true;
        }
        return false;
    }

  private:
    std::array<std::optional<NameId>, 3> ids_;
};

// The members after the fixed ones, the closing brace, and the separator
// before the next object of the array.
class ObjectWriter {
  public:
    ObjectWriter(const DirGraph& graph, ExportSink& sink) : members_(graph), sink_(sink) {}

    void open_array(std::string_view name) {
        sink_.append("  \"");
        sink_.append(name);
        sink_.append("\": [\n    ");
        // Reset per array so that the first object of "links" gets no leading comma, just as the
        // first of "nodes" does.
        first_ = true;
    }
    void begin_object() {
        if (!first_) sink_.append(",\n    ");
        first_ = false;
        sink_.put('{');
    }
    template <class ForEachProperty>
    void end_object(ForEachProperty&& for_each, const FixedMembers& fixed) {
        // The fixed members are always written first, so each object is non-empty here and every
        // further property needs a leading comma.
        for_each([&](NameId name, const Value& v) {
            if (fixed.contains(name)) return;
            sink_.put(',');
            members_.append(name, v, sink_.out());
        });
        sink_.put('}');
        sink_.record_done();
    }

  private:
    JsonMembers members_;
    ExportSink& sink_;
    bool first_ = true;
};

}  // namespace

void export_d3_json(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    EscapedNames types(graph, json_string);
    const FixedMembers node_members(graph, {"id", "type", "title"});
    const FixedMembers link_members(graph, {"source", "target", "type"});
    ObjectWriter objects(graph, sink);
    std::string& out = sink.out();

    sink.append("{\n");
    objects.open_array("nodes");
    for (const NodeIndex n : nodes.order) {
        objects.begin_object();
        sink.append("\"id\":");
        value_to_json(graph.node_id(n), out);
        sink.append(",\"type\":");
        sink.append(types.get(graph.node_type(n)));
        sink.append(",\"title\":");
        value_to_json(graph.node_title(n), out);
        objects.end_object([&](auto&& fn) { graph.for_each_node_property(n, fn); }, node_members);
    }
    sink.append("\n  ],\n");

    objects.open_array("links");
    for (const ExportedEdge& edge : exported_edges(graph, nodes)) {
        const EdgeTable& table = graph.edge_table(edge.table);
        objects.begin_object();
        sink.append("\"source\":");
        // place maps a node index to its position in nodes.order; both ends have one, since
        // exported_edges keeps only edges whose source and target are both exported.
        sink.append_decimal(nodes.place[edge.source]);
        sink.append(",\"target\":");
        sink.append_decimal(nodes.place[edge.target]);
        sink.append(",\"type\":");
        sink.append(types.get(table.type_name));
        objects.end_object([&](auto&& fn) { table.props.for_each_in_row(edge.row, fn); },
                           link_members);
    }
    sink.append("\n  ]\n}");
}

}  // namespace tw
