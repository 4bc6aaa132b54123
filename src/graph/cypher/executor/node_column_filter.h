// A WHERE over one node variable, decided for many nodes of one type at
// once by reading the type's columns instead of building a row per node.
// Only predicates whose every operand is a field of that variable, a
// literal or a supplied parameter compile; each comparison goes through
// cypher_compare, so the answers are those of the row by row evaluation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/cypher/expression.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

class NodeColumnFilter {
  public:
    // nullopt when the predicate has a part the column-wise form does not
    // cover (another variable, a function, arithmetic, a missing parameter,
    // a text or regular expression test, EXISTS, ...).
    static std::optional<NodeColumnFilter> compile(const Predicate& predicate,
                                                   std::string_view variable, const DirGraph& graph,
                                                   uint32_t table, const TextMap<Value>& params);

    // pass[i] = whether the node in table row rows[i] passes.
    void run(std::span<const uint32_t> rows, std::vector<uint8_t>& pass) const;
    // The same for every row of the table, vacant ones included (their
    // answers mean nothing).
    void run_all(size_t row_count, std::vector<uint8_t>& pass) const;

    NodeColumnFilter(NodeColumnFilter&&) noexcept;
    NodeColumnFilter& operator=(NodeColumnFilter&&) noexcept;
    ~NodeColumnFilter();

    struct Node;

  private:
    explicit NodeColumnFilter(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};

}  // namespace tw::cypher
