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
#include "graph/cypher/parse/expression.h"
#include "graph/store/dir_graph.h"

namespace tw::cypher {

class RegexCache;

class NodeColumnFilter {
  public:
    // nullopt when the predicate has a part the column-wise form does not
    // cover (another variable, a function, arithmetic, a missing parameter,
    // a text test, EXISTS, ...). `regexes` compiles the =~ patterns of the
    // run; it must outlive the filter.
    static std::optional<NodeColumnFilter> compile(const Predicate& predicate,
                                                   std::string_view variable, const DirGraph& graph,
                                                   uint32_t table, const TextMap<Value>& params,
                                                   RegexCache& regexes);

    // pass[i] = whether the node in table row rows[i] passes.
    void run(std::span<const uint32_t> rows, std::vector<uint8_t>& pass) const;
    // pass[i] for table row begin + i, up to row end (vacant rows give
    // answers that mean nothing).
    void run_range(size_t begin, size_t end, uint8_t* pass) const;

    NodeColumnFilter(NodeColumnFilter&&) noexcept;
    NodeColumnFilter& operator=(NodeColumnFilter&&) noexcept;
    ~NodeColumnFilter();

    struct Node;

  private:
    explicit NodeColumnFilter(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};

}  // namespace tw::cypher
