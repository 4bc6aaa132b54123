/*
 * Numbers groups by making one key text per row, from each key's value or, for a bare variable,
 * from its binding. Each new text gets the next group number. A single key that is not a variable
 * and is read in place goes first to by_value_index_, which skips building the text for a value
 * already seen. group_of_text records each new group's text and first-row values.
 */
#include "graph/cypher/execute/row_groups.h"

#include <utility>

#include "graph/cypher/execute/identity_key.h"
#include "graph/cypher/execute/key_parts.h"

namespace tw::cypher {
RowGroups::RowGroups(const CypherExecutor& executor, std::vector<const Expression*> keys)
    : keys_(std::move(keys)),
      by_value_(keys_.size() == 1 && !keys_[0]->get_if<expr::Variable>()),
      values_(keys_.size()),
      by_binding_(keys_.size()) {
    readers_.reserve(keys_.size());
    for (const Expression* key : keys_) {
        readers_.emplace_back(executor, *key);
        variables_.push_back(key->get_if<expr::Variable>());
    }
    text_.reserve(64);
}

size_t RowGroups::group_of(const ResultRow& row) {
    // With no keys every row's text is empty, so the first row makes group 0 and every later row
    // returns it at once.
    if (keys_.empty() && !key_texts_.empty()) return 0;
    const Value* stored = nullptr;
    if (by_value_) {
        const Value& value = readers_[0].read(row);
        // Only a value read in place goes through by_value_index_; a computed one is copied into
        // values_ and grouped by its text.
        if (readers_[0].read_in_place()) {
            if (auto group = by_value_index_.find(value)) return *group;
            stored = &value;
        } else {
            values_[0] = value;
        }
    }
    text_.clear();
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (stored) {
            values_[k] = *stored;
        } else if (!by_value_) {
            // A binding's value (a node's title) is read for a new group only.
            by_binding_[k] = variables_[k] && append_binding_key(row, variables_[k]->name, text_);
            // A key taken by its binding has already written its text part, so its value is not
            // read here.
            if (by_binding_[k]) continue;
            values_[k] = readers_[k].read(row);
        }
        append_text_part(values_[k], text_);
    }
    const size_t group = group_of_text(&row);
    if (stored) by_value_index_.remember(*stored, group);
    return group;
}

size_t RowGroups::group_of_stored(std::span<const Value* const> values) {
    if (keys_.empty() && !key_texts_.empty()) return 0;
    if (by_value_) {
        if (auto group = by_value_index_.find(*values[0])) return *group;
    }
    text_.clear();
    for (size_t k = 0; k < keys_.size(); ++k) {
        values_[k] = *values[k];
        append_text_part(values_[k], text_);
    }
    const size_t group = group_of_text(nullptr);
    if (by_value_) by_value_index_.remember(*values[0], group);
    return group;
}

size_t RowGroups::group_of_text(const ResultRow* row) {
    // A new text gets the next number, so groups number in order of first appearance: rows whose
    // texts go A, B, A get groups 0, 1, 0.
    auto [it, fresh] = by_text_.try_emplace(text_, key_texts_.size());
    if (fresh) {
        for (size_t k = 0; row && k < keys_.size(); ++k) {
            if (by_binding_[k]) values_[k] = readers_[k].read(*row);
        }
        key_texts_.push_back(text_);
        key_values_.push_back(values_);
    }
    return it->second;
}

}  // namespace tw::cypher
