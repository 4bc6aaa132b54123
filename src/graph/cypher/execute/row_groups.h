// Groups rows by the values of grouping expressions as RETURN and WITH
// group them: by their identity keys (identity_key.h: a variable that
// stands for a node, relationship or path by that binding, anything else by
// its value's text), groups numbered in order of first appearance. A key
// that fails to compute fails the grouping: a Null there would merge the
// rows it failed on with those whose key is Null.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "graph/cypher/execute/value_group_index.h"
#include "graph/cypher/execute/value_reader.h"

namespace tw::cypher {

class RowGroups {
  public:
    RowGroups(const CypherExecutor& executor, std::vector<const Expression*> keys);

    // The group of `row`; a new one when its key is new.
    size_t group_of(const ResultRow& row);
    // The same for key values the caller read from the store, one per key;
    // no key may be a bare variable.
    size_t group_of_stored(std::span<const Value* const> values);

    size_t size() const noexcept { return key_texts_.size(); }
    size_t key_count() const noexcept { return keys_.size(); }
    // The grouping values of the group's first row, in key order.
    const std::vector<Value>& key_values(size_t group) const { return key_values_[group]; }
    const std::string& key_text(size_t group) const { return key_texts_[group]; }

  private:
    // The group of the key text in text_, made from values_ when new; the
    // keys that stood for a binding on `row` (by_binding_) are read then.
    size_t group_of_text(const ResultRow* row);

    std::vector<const Expression*> keys_;
    // Per key: the bare variable it is, or nullptr.
    std::vector<const expr::Variable*> variables_;
    std::vector<ValueReader> readers_;
    // One key that is not a bare variable: its stored values find their
    // group without a text.
    bool by_value_;
    ValueGroupIndex by_value_index_;
    TextMap<size_t> by_text_;
    std::string text_;
    std::vector<Value> values_;
    std::vector<char> by_binding_;  // per key, for the row being grouped
    std::vector<std::string> key_texts_;
    std::vector<std::vector<Value>> key_values_;
};

}  // namespace tw::cypher
