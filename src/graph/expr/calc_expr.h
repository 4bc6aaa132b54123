// The tree of a parsed calculation expression. Each node owns its children;
// the parser bounds the depth, so walking a tree recursively is safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/expr/aggregate_functions.h"

namespace tw {

// Deeper trees are refused when parsed.
inline constexpr uint32_t kMaxCalcDepth = 256;

struct CalcExpr {
    enum class Kind : uint8_t { Number, Variable, Add, Subtract, Multiply, Divide, Aggregate };

    Kind kind = Kind::Number;
    double number = 0.0;                           // Number
    std::string name;                              // Variable
    uint32_t slot = 0;                             // Variable: position in the variable list
    const AggregateFunction* aggregate = nullptr;  // Aggregate
    std::unique_ptr<CalcExpr> left;                // operators; the aggregated tree
    std::unique_ptr<CalcExpr> right;               // operators
    uint32_t depth = 1;                            // levels of the tree below and at this node

    bool has_aggregate() const noexcept {
        return kind == Kind::Aggregate || (left && left->has_aggregate()) ||
               (right && right->has_aggregate());
    }
    // Appends the name of every variable leaf, left to right, repeats kept.
    void collect_variables(std::vector<std::string>& names) const {
        if (kind == Kind::Variable) names.push_back(name);
        if (left) left->collect_variables(names);
        if (right) right->collect_variables(names);
    }
};

}  // namespace tw
