/*
 * Reads a node's field for ValueReader. The id and title come straight from the graph. A property
 * is read from the node table's column, and that column is looked up again only when the table
 * changes. The constructor enables this path only for a property access whose field reads in
 * place.
 */
#include "graph/cypher/executor/value_reader.h"

namespace tw::cypher {
namespace {

// A static null, so that returned references outlive the call.
const Value kNull;

}  // namespace

NodeFieldReader::NodeFieldReader(const DirGraph& graph, std::string_view name)
    : graph_(graph), field_(node_field_of(name)) {
    if (field_ == NodeField::Property) name_ = graph.find_name(name);
}

const Value& NodeFieldReader::read(NodeIndex node) {
    if (!graph_.is_live(node)) return kNull;
    if (field_ == NodeField::Id) return graph_.node_id(node);
    if (field_ == NodeField::Title) return graph_.node_title(node);
    if (!name_) return kNull;
    const uint32_t table = graph_.node_table_index(node);
    // Rows of one type tend to come in runs, so the column is looked up once per run of one table.
    if (table != table_) {
        const PropertyColumns& props = graph_.node_table(table).props;
        const std::optional<size_t> position = props.find_column(*name_);
        table_ = table;
        column_ = position ? &props.column(*position) : nullptr;
    }
    if (!column_) return kNull;
    const Value& value = (*column_)[graph_.node_row(node)];
    // Absent cells read as null.
    return value.is_absent() ? kNull : value;
}

ValueReader::ValueReader(const CypherExecutor& executor, const Expression& expression)
    : executor_(executor), expression_(expression) {
    access_ = expression.get_if<expr::PropertyAccess>();
    if (!access_) return;
    NodeFieldReader field(executor.graph(), access_->property);
    if (field.reads_in_place()) field_.emplace(field);
}

}  // namespace tw::cypher
