// IN over a list whose items do not depend on the row (literals and
// parameters): the items go into a hash set once per run, keyed so that a
// lookup answers exactly what comparing item by item with values_equal
// would (Int64 30, Float64 30.0 and UniqueId 30 are one key; NaN is no key).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/cypher/expression.h"

namespace tw::cypher {

class InListSet {
  public:
    // nullopt when a set cannot stand in for the item-by-item test: an
    // integer beyond 2^53 would share its double key with its neighbours.
    static std::optional<InListSet> build(const std::vector<Value>& items);

    bool contains(const Value& value) const;

  private:
    HashSet<Value, ValueHash, ValueEq> keys_;
    std::vector<Value> items_;
};

// The sets of one run, by the IN predicate they serve.
class InListSets {
  public:
    // The set of `in`, built on first use; nullptr when its items depend on
    // the row, are too few to pay for a set, or cannot form one.
    template <class Evaluate>
    const InListSet* find_or_build(const pred::In& in, Evaluate&& evaluate);

  private:
    HashMap<const pred::In*, std::unique_ptr<InListSet>> sets_;
};

// Lists shorter than this are scanned: a scan of a few items beats hashing.
inline constexpr size_t kMinHashedInItems = 8;

bool is_constant_in_list(const pred::In& in);

template <class Evaluate>
const InListSet* InListSets::find_or_build(const pred::In& in, Evaluate&& evaluate) {
    auto found = sets_.find(&in);
    if (found != sets_.end()) return found->second.get();
    std::unique_ptr<InListSet> set;
    if (in.list.size() >= kMinHashedInItems && is_constant_in_list(in)) {
        std::vector<Value> items;
        items.reserve(in.list.size());
        // A missing parameter is no reason to fail before the scan would.
        bool complete = true;
        for (const Expression& item : in.list) {
            try {
                items.push_back(evaluate(item));
            } catch (...) {
                complete = false;
                break;
            }
        }
        if (complete) {
            if (auto built = InListSet::build(items)) set = std::make_unique<InListSet>(*built);
        }
    }
    return sets_.emplace(&in, std::move(set)).first->second.get();
}

}  // namespace tw::cypher
