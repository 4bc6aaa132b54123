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

const Value& ValueReader::read_node_field(NodeIndex node) const {
    const DirGraph& graph = executor_.graph();
    if (!graph.is_live(node)) return kNull;
    if (field_ == NodeField::Id) return graph.node_id(node);
    if (field_ == NodeField::Title) return graph.node_title(node);
    if (!name_) return kNull;
    const Value* value = graph.node_property(node, *name_);
    return value && !value->is_absent() ? *value : kNull;
}

}  // namespace tw::cypher
