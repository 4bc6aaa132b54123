/*
 * Builds the reader; only a property access whose node field reads in place gets a field reader,
 * and everything else is evaluated per row.
 */
#include "graph/cypher/execute/value_reader.h"

namespace tw::cypher {
ValueReader::ValueReader(const CypherExecutor& executor, const Expression& expression)
    : executor_(executor), expression_(expression) {
    access_ = expression.get_if<expr::PropertyAccess>();
    if (!access_) return;
    NodeFieldReader field(executor.graph(), access_->property);
    if (field.reads_in_place()) field_.emplace(field);
}

}  // namespace tw::cypher
