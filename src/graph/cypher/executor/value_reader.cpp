#include "graph/cypher/executor/value_reader.h"

namespace tw::cypher {
namespace {

const Value kNull;

}  // namespace

ValueReader::ValueReader(const CypherExecutor& executor, const Expression& expression)
    : executor_(executor), expression_(expression) {
    access_ = expression.get_if<expr::PropertyAccess>();
    if (!access_) return;
    field_ = node_field_of(access_->property);
    if (field_ == NodeField::Property) name_ = executor.graph().find_name(access_->property);
}

const Value& ValueReader::read_node_field(NodeIndex node) {
    const DirGraph& graph = executor_.graph();
    if (!graph.is_live(node)) return kNull;
    if (field_ == NodeField::Id) return graph.node_id(node);
    if (field_ == NodeField::Title) return graph.node_title(node);
    if (!name_) return kNull;
    const uint32_t table = graph.node_table_index(node);
    if (table != table_) {
        const PropertyColumns& props = graph.node_table(table).props;
        const std::optional<size_t> position = props.find_column(*name_);
        table_ = table;
        column_ = position ? &props.column(*position) : nullptr;
    }
    if (!column_) return kNull;
    const Value& value = (*column_)[graph.node_row(node)];
    return value.is_absent() ? kNull : value;
}

}  // namespace tw::cypher
