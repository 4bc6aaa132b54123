// IN over a list whose items do not depend on the row (literals and
// parameters): the items are evaluated once per run into the query
// chain's In condition, whose hashed member set answers exactly what
// comparing item by item with values_equal would (Int64 30 finds Float64
// 30.0; NaN finds nothing).
#pragma once

#include <optional>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/hash_map.h"
#include "graph/cypher/parse/expression.h"
#include "graph/query/filter_types.h"

namespace tw::cypher {

bool is_constant_in_list(const pred::In& in);

// The member sets of one run, by the IN predicate they serve.
class InListSets {
  public:
    // The members of `in`, evaluated on first use; nullptr when its items
    // depend on the row, or one of them fails (a missing parameter), which
    // the item-by-item test then reports only when it reaches the item.
    template <class Evaluate>
    const FilterCondition* find_or_build(const pred::In& in, Evaluate&& evaluate) {
        auto found = sets_.find(&in);
        if (found == sets_.end()) {
            found = sets_.emplace(&in, members_of(in, evaluate)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

  private:
    template <class Evaluate>
    static std::optional<FilterCondition> members_of(const pred::In& in, Evaluate& evaluate) {
        if (!is_constant_in_list(in)) return std::nullopt;
        std::vector<Value> items;
        items.reserve(in.list.size());
        try {
            for (const Expression& item : in.list) items.push_back(evaluate(item));
        } catch (const Error&) {
            return std::nullopt;
        }
        return FilterCondition::in(std::move(items));
    }

    HashMap<const pred::In*, std::optional<FilterCondition>> sets_;
};

}  // namespace tw::cypher
