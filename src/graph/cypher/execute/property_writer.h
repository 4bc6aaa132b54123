// The writes of SET items, shared by SET and by MERGE's ON CREATE SET and
// ON MATCH SET.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/load/deferred_indexes.h"

namespace tw::cypher {

class PropertyWriter {
  public:
    explicit PropertyWriter(MutationContext& context) : context_(context) {}
    ~PropertyWriter();

    // Announces that `items` will be written for about `rows` rows, so that
    // the indexes on their properties can be rebuilt once at the end
    // instead of kept current write by write when that is cheaper.
    void expect(const std::vector<SetItem>& items, size_t rows);
    // Writes every item for one row, in order.
    void write(const std::vector<SetItem>& items, const ResultRow& row);
    // Rebuilds what `expect` took out and records the property types
    // written. Runs once; the destructor runs it when a failure came first.
    void finish();

  private:
    void write_item(const SetProperty& item, const ResultRow& row);
    NameId name_of(const SetProperty& item);

    struct WrittenType {
        NameId node_type;
        NameId property;
        ValueKind kind;
    };

    MutationContext& context_;
    DeferredIndexes deferred_;
    std::vector<WrittenType> written_;  // the last kind written per (type, property)
    std::vector<std::pair<const SetProperty*, NameId>> names_;
    bool finished_ = false;
};

}  // namespace tw::cypher
