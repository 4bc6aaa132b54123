/*
 * Reads one field of graph nodes. The constructor turns a key into the id, the title, the type
 * name or a named property, and does this once. read_many fills an output array node by node and
 * prefetches ahead in the store. column hands back a node table's whole column for the field, or
 * sets a constant when every node of that table shares one value.
 */
#include "graph/cypher/executor/node_field.h"

namespace tw::cypher {

// The key "name" reads the title, as "title" does. "type", "label" and "node_type" all read the
// type. Any other key is a property, and find_name may find no such name.
NodeFieldReader::NodeFieldReader(const DirGraph& graph, std::string_view key) : graph_(&graph) {
    if (key == "id") {
        field_ = Field::Id;
    } else if (key == "name" || key == "title") {
        field_ = Field::Title;
    } else if (key == "type" || key == "label" || key == "node_type") {
        field_ = Field::Type;
    } else {
        field_ = Field::Property;
        property_ = graph.find_name(key);
    }
}

void NodeFieldReader::read_many(std::span<const NodeIndex> nodes, Value* out) const {
    // Node slots are prefetched 16 ahead and column cells 8 ahead. With 20 nodes, step 0 touches
    // the slot of nodes[16] and the cell of nodes[8]. The cell prefetch only runs when that node
    // is live and lies in the cached table.
    constexpr size_t kSlotAhead = 16;
    constexpr size_t kCellAhead = 8;
    const size_t n = nodes.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kSlotAhead < n) graph_->prefetch_node(nodes[i + kSlotAhead]);
        if (i + kCellAhead < n) {
            const NodeIndex ahead = nodes[i + kCellAhead];
            if (cached_column_ && graph_->is_live(ahead) &&
                graph_->node_table_index(ahead) == cached_table_) {
                __builtin_prefetch(cached_column_ + graph_->node_row(ahead));
            }
        }
        out[i] = read(nodes[i]);
    }
}

// The constant is reset to null first, so a nullptr result always comes with a meaningful
// constant. For the type it is the table's type name. For a property with no known name or no
// column in this table it stays null.
const Value* NodeFieldReader::column(uint32_t t, Value& constant) const {
    const NodeTable& table = graph_->node_table(t);
    constant = Value::null();
    switch (field_) {
        case Field::Id:
            return table.ids.data();
        case Field::Title:
            return table.titles.data();
        case Field::Type:
            constant = Value::string(graph_->name(table.type_name));
            return nullptr;
        case Field::Property:
            break;
    }
    if (!property_) return nullptr;
    auto position = table.props.find_column(*property_);
    return position ? table.props.column(*position).data() : nullptr;
}

}  // namespace tw::cypher
