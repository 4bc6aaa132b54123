/*
 * Tells whether every item of an IN list is a literal or a parameter; an empty list counts as
 * constant.
 */
#include "graph/cypher/execute/in_list_set.h"

namespace tw::cypher {

bool is_constant_in_list(const pred::In& in) {
    for (const Expression& item : in.list) {
        const ExpressionKind kind = item.kind();
        if (kind != ExpressionKind::Literal && kind != ExpressionKind::Parameter) return false;
    }
    return true;
}

}  // namespace tw::cypher
