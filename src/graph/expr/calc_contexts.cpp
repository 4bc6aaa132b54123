/*
 * Fills the per-row variable contexts of a calculation, slot i holding variable i of the list
 * given to the constructor. NodeContextReader keeps one NodeKeyReader per variable and turns
 * whole-number text into Float64 on the way in; ConnectionContextReader resolves the names once,
 * then on each read finds an edge between the two nodes and copies its properties or type.
 */
#include "graph/expr/calc_contexts.h"

#include "datatypes/value_parse.h"

namespace tw {

NodeContextReader::NodeContextReader(const DirGraph& graph,
                                     const std::vector<std::string>& variables) {
    readers_.reserve(variables.size());
    for (const std::string& name : variables) {
        // Every variable gets a reader, even a name the graph does not know, so the slots stay
        // aligned with the variables.
        readers_.emplace_back(graph, NodeKey{KeySource::Property, graph.find_name(name)});
    }
}

std::optional<double> NodeContextReader::number_in_text(const Value& text) {
    return parse_float_text(text.as_string());
}

void NodeContextReader::read(NodeIndex n, CalcContext& context) const {
    context.resize(readers_.size());
    for (size_t slot = 0; slot < readers_.size(); ++slot) {
        // with_context_value calls its function on every path, so each slot is overwritten and
        // nothing from an earlier node survives the resize.
        with_context_value(readers_[slot].read(n), [&](const Value& v) { context[slot] = v; });
    }
}

ConnectionContextReader::ConnectionContextReader(const DirGraph& graph,
                                                 const std::vector<std::string>& variables)
    : graph_(graph) {
    for (const std::string& name : variables) {
        names_.push_back(graph.find_name(name));
        // Decided by name alone, so "connection_type" reads the edge type even when a property of
        // that name exists.
        is_connection_type_.push_back(name == "connection_type");
    }
}

bool ConnectionContextReader::read(NodeIndex parent, NodeIndex child, CalcContext& context) const {
    const auto find = [&](NodeIndex from, NodeIndex to) -> EdgeIndex {
        // Returns the first matching edge in the out-list, so only one of several parallel
        // connections is read.
        for (EdgeIndex e = graph_.first_out(from); e != kNoIndex; e = graph_.next_out(e)) {
            if (graph_.edge_target(e) == to) return e;
        }
        return kNoIndex;
    };
    EdgeIndex edge = find(parent, child);
    // The child-to-parent direction is tried only when no parent-to-child edge exists.
    if (edge == kNoIndex) edge = find(child, parent);
    if (edge == kNoIndex) return false;
    context.resize(names_.size());
    for (size_t slot = 0; slot < names_.size(); ++slot) {
        if (is_connection_type_[slot]) {
            context[slot] = Value::string(graph_.edge_type_name(edge));
            continue;
        }
        // An unknown name or a missing property reads as null, and values are copied as they are,
        // without the text-to-number step of node contexts.
        const Value* value = names_[slot] ? graph_.edge_property(edge, *names_[slot]) : nullptr;
        context[slot] = value ? *value : Value::null();
    }
    return true;
}

}  // namespace tw
