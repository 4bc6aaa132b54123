// Reads one expression's value row after row, for the loops that visit
// every row of a group: a property of a node variable is read in place from
// the store, its name looked up once; anything else goes through the
// evaluator.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/node_field.h"

namespace tw::cypher {

class ValueReader {
  public:
    ValueReader(const CypherExecutor& executor, const Expression& expression);

    // The value on `row`; it lives until the next read or, when
    // read_in_place() says so, as long as the store is unchanged.
    const Value& read(const ResultRow& row) {
        last_in_place_ = false;
        if (field_) {
            if (const NodeIndex* node = row.node_bindings.find(access_->variable)) {
                last_in_place_ = true;
                return field_->read_in_place(*node);
            }
        }
        scratch_ = executor_.evaluate(expression_, row);
        return scratch_;
    }
    // Whether the last read gave a value held by the store (or a constant)
    // rather than a computed one.
    bool read_in_place() const noexcept { return last_in_place_; }

  private:
    const CypherExecutor& executor_;
    const Expression& expression_;
    const expr::PropertyAccess* access_ = nullptr;
    // Set for a node field that is read in place.
    std::optional<NodeFieldReader> field_;
    Value scratch_;
    bool last_in_place_ = false;
};

}  // namespace tw::cypher
