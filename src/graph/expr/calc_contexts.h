// Where the variables of a calculation take their values: the properties of
// one node, or of the connection between a parent and a child.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/expr/calc_eval.h"
#include "graph/query/node_keys.h"
#include "graph/store/dir_graph.h"

namespace tw {

// Node contexts hold the node's properties only (not its id, title or type);
// a String whose whole text is a decimal number takes part as that Float64.
class NodeContextReader {
  public:
    NodeContextReader(const DirGraph& graph, const std::vector<std::string>& variables);
    // Fills `context` for the live node `n`.
    void read(NodeIndex n, CalcContext& context) const;
    // The reader of one variable's cells (NodeKeyReader::for_each_cell).
    const NodeKeyReader& variable(size_t slot) const { return readers_[slot]; }
    // Calls fn(value) with the context value of a cell read for a live node.
    template <class Fn>
    static void with_context_value(const Value* cell, Fn&& fn) {
        if (!cell || cell->kind() != ValueKind::String) return fn(cell ? *cell : Value::null());
        const auto number = number_in_text(*cell);
        if (number) return fn(Value::float64(*number));
        fn(*cell);
    }

  private:
    static std::optional<double> number_in_text(const Value& text);

    std::vector<NodeKeyReader> readers_;
};

// Connection contexts hold the properties of the newest connection from the
// parent to the child, else of the newest from the child to the parent,
// taken as they are, and "connection_type" (the connection's type, over a
// property of that name).
class ConnectionContextReader {
  public:
    ConnectionContextReader(const DirGraph& graph, const std::vector<std::string>& variables);
    // False when the two nodes are not connected either way.
    bool read(NodeIndex parent, NodeIndex child, CalcContext& context) const;

  private:
    const DirGraph& graph_;
    std::vector<std::optional<NameId>> names_;
    std::vector<bool> is_connection_type_;
};

}  // namespace tw
