/*
 * NodeFieldReader reads one field of nodes: the id, the title, the type or a named property. The
 * constructor resolves the property's name once. visit_ahead walks a node list with prefetches for
 * both read paths. column hands a whole table's column to the column filter.
 */
#include "graph/cypher/execute/node_field.h"

#include "datatypes/cancellation.h"

namespace tw::cypher {

NodeFieldReader::NodeFieldReader(const DirGraph& graph, std::string_view key)
    : graph_(&graph), field_(node_field_of(key)) {
    // For a name the graph does not know, property_ stays empty, and column then gives nullptr
    // with a Null constant.
    if (field_ == NodeField::Property) property_ = graph.find_name(key);
}

template <class Fn>
void NodeFieldReader::visit_ahead(std::span<const NodeIndex> nodes, Fn&& fn) const {
    // The node slot is fetched further ahead than its cell, because a cell's address depends on
    // the node's table and row, which are read from that slot.
    constexpr size_t kSlotAhead = 16;
    constexpr size_t kCellAhead = 8;
    const size_t n = nodes.size();
    for_each_index_counted(n, [&](uint64_t i) {
        if (i + kSlotAhead < n) graph_->prefetch_node(nodes[i + kSlotAhead]);
        if (i + kCellAhead < n) {
            const NodeIndex ahead = nodes[i + kCellAhead];
            // A cell is prefetched only for a live node that lies in the table whose column the
            // reader has cached.
            if (cached_column_ && graph_->is_live(ahead) &&
                graph_->node_table_index(ahead) == cached_table_) {
                __builtin_prefetch(cached_column_ + graph_->node_row(ahead));
            }
        }
        fn(i);
        // Returning true keeps the counted loop going to the end of the list.
        return true;
    });
}

void NodeFieldReader::read_many(std::span<const NodeIndex> nodes, Value* out) const {
    visit_ahead(nodes, [&](size_t i) { out[i] = read(nodes[i]); });
}

void NodeFieldReader::read_many_in_place(std::span<const NodeIndex> nodes,
                                         const Value** out) const {
    visit_ahead(nodes, [&](size_t i) { out[i] = &read_in_place(nodes[i]); });
}

const Value* NodeFieldReader::column(uint32_t t, Value& constant) const {
    const NodeTable& table = graph_->node_table(t);
    // `constant` is reset on every call, so a property without a column reads as Null rather than
    // a previous table's value.
    constant = Value::null();
    switch (field_) {
        case NodeField::Id:
            return table.ids.data();
        case NodeField::Title:
            return table.titles.data();
        case NodeField::Type:
            constant = Value::string(graph_->name(table.type_name));
            return nullptr;
        case NodeField::Property:
            break;
    }
    if (!property_) return nullptr;
    auto position = table.props.find_column(*property_);
    return position ? table.props.column(*position).data() : nullptr;
}

}  // namespace tw::cypher
