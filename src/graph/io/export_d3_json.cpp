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

void open_array(std::string_view name, ExportSink& sink) {
    sink.append("  \"");
    sink.append(name);
    sink.append("\": [\n    ");
}

}  // namespace

void export_d3_json(const DirGraph& graph, const ExportedNodes& nodes, ExportSink& sink) {
    EscapedNames types(graph, json_string);
    JsonMembers members(graph);
    const FixedMembers node_members(graph, {"id", "type", "title"});
    const FixedMembers link_members(graph, {"source", "target", "type"});
    std::string& out = sink.out();

    sink.append("{\n");
    open_array("nodes", sink);
    bool first = true;
    for (const NodeIndex n : nodes.order) {
        if (!first) sink.append(",\n    ");
        first = false;
        sink.append("{\"id\":");
        value_to_json(graph.node_id(n), out);
        sink.append(",\"type\":");
        sink.append(types.get(graph.node_type(n)));
        sink.append(",\"title\":");
        value_to_json(graph.node_title(n), out);
        graph.for_each_node_property(n, [&](NameId name, const Value& v) {
            if (node_members.contains(name)) return;
            sink.put(',');
            members.append(name, v, out);
        });
        sink.put('}');
        sink.record_done();
    }
    sink.append("\n  ],\n");

    open_array("links", sink);
    first = true;
    for_each_exported_edge(graph, nodes, [&](NodeIndex source, EdgeIndex e, NodeIndex target) {
        if (!first) sink.append(",\n    ");
        first = false;
        sink.append("{\"source\":");
        sink.append_decimal(nodes.place[source]);
        sink.append(",\"target\":");
        sink.append_decimal(nodes.place[target]);
        sink.append(",\"type\":");
        sink.append(types.get(graph.edge_type(e)));
        graph.for_each_edge_property(e, [&](NameId name, const Value& v) {
            if (link_members.contains(name)) return;
            sink.put(',');
            members.append(name, v, out);
        });
        sink.put('}');
        sink.record_done();
    });
    sink.append("\n  ]\n}");
}

}  // namespace tw
